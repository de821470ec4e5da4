#pragma once
// Pictures of the icon resources (128 application, 137 play, 138 stop).

#include <QIcon>
#include <QPixmap>

QPixmap LoadIconPixmap(int id);  // a null pixmap for an unknown id
QIcon LoadIconResource(int id);
