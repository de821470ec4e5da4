#pragma once
// Dialog units: the measure in which the dialogs' layouts are written. A
// horizontal unit is a quarter of the dialog font's average character width,
// a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

class QFontMetrics;

struct DialogBaseUnits {
  int x;  // average character width in pixels
  int y;  // character height in pixels
};

// The base units of a dialog set in `metrics`' font: the mean advance of the
// 52 Latin letters, rounded, and the font's height.
DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics);

// `units` in pixels, each value rounded to the nearest pixel.
QRect MapDialogRect(const QRect& units, DialogBaseUnits base);

// The layouts' font: "MS Sans Serif" where the system has it, else the
// platform's sans-serif face, at 8 points.
QFont DialogFont();
