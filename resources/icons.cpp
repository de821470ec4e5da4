/*
 * Looks up XPM arrays by id; the images are included inside the unnamed namespace, so their names
 * stay private to this source.
 */
#include "resources/icons.h"

namespace tonvert {
namespace {
#include "resources/icons/application_128.xpm"
#include "resources/icons/play_137.xpm"
#include "resources/icons/stop_138.xpm"
}  // namespace

const char* const* FindIconImage(int id) {
  switch (id) {
    case kIdiApplication: return application_128_xpm;
    case kIdiPlay: return play_137_xpm;
    case kIdiStop: return stop_138_xpm;
    default: return nullptr;
  }
}

}  // namespace tonvert
