#pragma once
// The icon resources (application 128, play 137, stop 138) as XPM images:
// text arrays that the user interface turns into pictures.

namespace tonvert {

// The icons' resource ids.
constexpr int kIdiApplication = 128;
constexpr int kIdiPlay = 137;
constexpr int kIdiStop = 138;

// The XPM image of icon `id`, or nullptr when there is none.
const char* const* FindIconImage(int id);

}  // namespace tonvert
