#pragma once
// ControlPlacer: creates the controls of a dialog at places written in
// dialog units (ui/dialog_units.h). A control with an id gets the id in
// decimal as its object name ("1006"), so that it can be found as
// findChild<QPushButton*>("1006"). Controls are created in tab order; the
// tab stops take the focus by tab and click, the others never.

#include <QRect>
#include <QString>

#include "ui/dialog_units.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// The object name of the control with id `id`.
QString ControlName(int id);

class ControlPlacer {
 public:
  // Sets the dialog's font and its fixed size of `width` x `height` units.
  ControlPlacer(QDialog* dialog, int width, int height);

  DialogBaseUnits BaseUnits() const { return m_base; }

  // A frame with a title; it stays beneath the controls placed over it.
  QGroupBox* Group(const QString& title, QRect units);
  QLabel* Label(const QString& text, QRect units);  // '&' shows as it stands
  QLabel* Icon(int iconId, int x, int y);           // the size is the picture's
  QLineEdit* Field(int id, QRect units);            // read-only, bordered, a tab stop
  // A drop-down box: an edit field over a list; `units` include the opened list.
  QComboBox* ComboBox(int id, QRect units);
  QPushButton* Button(int id, const QString& text, QRect units);
  QCheckBox* CheckBox(int id, const QString& text, QRect units);
  // A horizontal slider 0..100 with ticks above (band sliders) or below it.
  QSlider* Slider(int id, QRect units, bool ticksAbove, bool tabStop);
  QProgressBar* ProgressBar(int id, QRect units);  // 0..100, bordered

 private:
  template <typename Control>
  Control* Place(Control* control, int id, QRect units, bool tabStop);

  QDialog* m_dialog;
  DialogBaseUnits m_base;
};
