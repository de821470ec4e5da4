/*
 * Turns layouts written in dialog units into pixel rectangles. The font's metrics yield the base
 * units, and these scale each rectangle.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace {

int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  // Half the denominator is added away from zero because integer division truncates: 5 units at
  // base 7 give 35, then 37 / 4 = 9, and -5 gives -9.
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds the mean over 52 letters in two halvings: 341 pixels give 341 / 26 = 13, then 14 / 2 =
  // 7.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const QRect& units, DialogBaseUnits base) {
  return QRect(MulDivRounded(units.x(), base.x, 4), MulDivRounded(units.y(), base.y, 8),
               MulDivRounded(units.width(), base.x, 4), MulDivRounded(units.height(), base.y, 8));
}

QFont DialogFont() {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("sans-serif")});
  font.setPointSize(8);
  return font;
}
