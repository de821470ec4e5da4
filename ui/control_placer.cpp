#include "ui/control_placer.h"

#include <qdrawutil.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "ui/icon_resource.h"

namespace {

// A group box drawn as the layouts expect: the frame's top line runs through
// the middle of the title, so the frame starts half a line below the box's
// top and controls placed right under the title stay inside it.
class GroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // An etched line, as the platform draws a group box.
    qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1);
    if (title().isEmpty()) return;
    const int padding = metrics.averageCharWidth() / 2;
    const QRect titleRect(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title()) + 2 * padding,
                          metrics.height());
    painter.fillRect(titleRect, palette().window());
    style()->drawItemText(&painter, titleRect, Qt::AlignCenter, palette(), isEnabled(), title(), QPalette::WindowText);
  }
};

constexpr int kNoId = -1;

}  // namespace

QString ControlName(int id) { return QString::number(id); }

ControlPlacer::ControlPlacer(QDialog* dialog, int width, int height) : m_dialog(dialog) {
  dialog->setFont(DialogFont());
  m_base = BaseUnitsOf(QFontMetrics(dialog->font()));
  dialog->setFixedSize(MapDialogRect(QRect(0, 0, width, height), m_base).size());
}

template <typename Control>
Control* ControlPlacer::Place(Control* control, int id, QRect units, bool tabStop) {
  control->setGeometry(MapDialogRect(units, m_base));
  control->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
  if (id != kNoId) control->setObjectName(ControlName(id));
  return control;
}

QGroupBox* ControlPlacer::Group(const QString& title, QRect units) {
  QGroupBox* group = Place(new GroupFrame(title, m_dialog), kNoId, units, false);
  group->lower();
  return group;
}

QLabel* ControlPlacer::Label(const QString& text, QRect units) {
  auto* label = new QLabel(m_dialog);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return Place(label, kNoId, units, false);
}

QLabel* ControlPlacer::Icon(int iconId, int x, int y) {
  auto* label = new QLabel(m_dialog);
  const QPixmap picture = LoadIconPixmap(iconId);
  label->setPixmap(picture);
  Place(label, kNoId, QRect(x, y, 0, 0), false);
  label->resize(picture.size());
  return label;
}

QLineEdit* ControlPlacer::Field(int id, QRect units) {
  auto* edit = new QLineEdit(m_dialog);
  edit->setReadOnly(true);
  return Place(edit, id, units, true);
}

QComboBox* ControlPlacer::ComboBox(int id, QRect units) {
  auto* combo = new QComboBox(m_dialog);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  Place(combo, id, units, true);
  // The closed box is one line high.
  combo->resize(combo->width(), combo->sizeHint().height());
  // The edit field shows the start of the chosen entry, as the platform's does.
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { combo->lineEdit()->setCursorPosition(0); });
  return combo;
}

QPushButton* ControlPlacer::Button(int id, const QString& text, QRect units) {
  auto* button = new QPushButton(text, m_dialog);
  // Enter is the dialog's to handle, not the focused button's.
  button->setAutoDefault(false);
  return Place(button, id, units, true);
}

QCheckBox* ControlPlacer::CheckBox(int id, const QString& text, QRect units) {
  return Place(new QCheckBox(text, m_dialog), id, units, true);
}

QSlider* ControlPlacer::Slider(int id, QRect units, bool ticksAbove, bool tabStop) {
  auto* slider = new QSlider(Qt::Horizontal, m_dialog);
  slider->setRange(0, 100);
  slider->setTickPosition(ticksAbove ? QSlider::TicksAbove : QSlider::TicksBelow);
  return Place(slider, id, units, tabStop);
}

QProgressBar* ControlPlacer::ProgressBar(int id, QRect units) {
  auto* bar = new QProgressBar(m_dialog);
  bar->setRange(0, 100);
  bar->setValue(0);
  // The desktop's bars say how far they are.
  bar->setTextVisible(true);
  bar->setFormat(QStringLiteral("%p%"));
  return Place(bar, id, units, false);
}
