/*
 * Builds pixmaps and icons from XPM images held in memory; an unknown id gives an empty icon.
 */
#include "ui/icon_resource.h"

#include "resources/icons.h"

QPixmap LoadIconPixmap(int id) {
  const char* const* image = tonvert::FindIconImage(id);
  return image == nullptr ? QPixmap() : QPixmap(image);
}

QIcon LoadIconResource(int id) { return QIcon(LoadIconPixmap(id)); }
