#include "ui/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

#include "resources/resource_ids.h"
#include "ui/icon_resource.h"

using tonvert::ControlKind;
using tonvert::ControlTemplate;

namespace {

int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The dialog font: the template's face where the system has it, else the
// platform's default sans-serif face, at the template's size.
QFont DialogFont(const tonvert::DialogTemplate& dialogTemplate) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamilies({QString::fromLatin1(dialogTemplate.fontName), QStringLiteral("sans-serif")});
  font.setPointSize(dialogTemplate.pointSize);
  return font;
}

// The average character width as the platform measures it for dialog units:
// the mean advance of the 52 Latin letters, rounded.
int AverageCharWidth(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (letters / 26 + 1) / 2;
}

// A group box drawn as the templates expect: the frame's top line runs through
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
    style()->drawItemText(&painter, titleRect, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
  }
};

const tonvert::DialogTemplate& TemplateOrDie(int id) {
  const tonvert::DialogTemplate* found = tonvert::FindDialogTemplate(id);
  if (found == nullptr) qFatal("dialog template %d is missing", id);
  return *found;
}

}  // namespace

QRect MapDialogRect(const QRect& units, DialogBaseUnits base) {
  return QRect(MulDivRounded(units.x(), base.x, 4), MulDivRounded(units.y(), base.y, 8),
               MulDivRounded(units.width(), base.x, 4), MulDivRounded(units.height(), base.y, 8));
}

CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_template(&TemplateOrDie(templateId)) {
  setFont(DialogFont(*m_template));
  const QFontMetrics metrics(font());
  m_baseUnits = {AverageCharWidth(metrics), metrics.height()};
  setWindowTitle(QString::fromLatin1(m_template->caption));
  setFixedSize(MapDialogRect(QRect(0, 0, m_template->width, m_template->height), m_baseUnits).size());

  QList<QWidget*> groupBoxes;
  for (int i = 0; i < m_template->controlCount; ++i) {
    const ControlTemplate& control = m_template->controls[i];
    QWidget* widget = CreateControl(control);
    if (control.kind == ControlKind::GroupBox) groupBoxes.append(widget);
    if (control.id != tonvert::kNoControlId) m_controls.insert(control.id, widget);
  }
  // A group box only frames its neighbours: keep it beneath them.
  for (QWidget* box : groupBoxes) box->lower();

  // The default handling of the accept and cancel commands.
  ConnectClicked(tonvert::kIdOk, [this] { accept(); });
  ConnectClicked(tonvert::kIdCancel, [this] { reject(); });
}

QWidget* CDialog::CreateControl(const ControlTemplate& control) {
  const QString text = QString::fromLatin1(control.text);
  QWidget* widget = nullptr;
  QRect place = MapDialogRect(QRect(control.x, control.y, control.width, control.height), m_baseUnits);
  switch (control.kind) {
    case ControlKind::GroupBox:
      widget = new GroupFrame(text, this);
      break;
    case ControlKind::Label: {
      // QLabel shows '&' as it stands, as a static text without prefix does.
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      widget = label;
      break;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(this);
      const QPixmap picture = LoadIconPixmap(text.toInt());
      label->setPixmap(picture);
      place.setSize(picture.size());
      widget = label;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly((control.style & tonvert::kStyleReadOnly) != 0);
      edit->setFrame((control.style & tonvert::kStyleBorder) != 0);
      widget = edit;
      break;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      // The template's height includes the opened list; the closed box is one line.
      place.setHeight(combo->sizeHint().height());
      // The edit field shows the start of the chosen entry, as the platform's does.
      connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { combo->lineEdit()->setCursorPosition(0); });
      widget = combo;
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(text, this);
      // Enter is handled by the dialog itself (keyPressEvent), as the platform does.
      button->setAutoDefault(false);
      button->setDefault(control.kind == ControlKind::DefPushButton);
      widget = button;
      break;
    }
    case ControlKind::IconButton: {
      auto* button = new QPushButton(this);
      button->setAutoDefault(false);
      button->setAccessibleName(text);  // the picture is set by the dialog
      widget = button;
      break;
    }
    case ControlKind::CheckBox:
      widget = new QCheckBox(text, this);
      break;
    case ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setRange(0, 100);
      if (control.style & tonvert::kStyleTicksTop) slider->setTickPosition(QSlider::TicksAbove);
      if (control.style & tonvert::kStyleTicksBottom) slider->setTickPosition(QSlider::TicksBelow);
      widget = slider;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
  }
  widget->setGeometry(place);
  widget->setFocusPolicy((control.style & tonvert::kStyleTabStop) ? Qt::StrongFocus : Qt::NoFocus);
  widget->setEnabled((control.style & tonvert::kStyleDisabled) == 0);
  if (control.id != tonvert::kNoControlId) widget->setObjectName(QStringLiteral("control%1").arg(control.id));
  return widget;
}

void CDialog::ConnectClicked(int id, std::function<void()> handler) {
  auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  if (button != nullptr) connect(button, &QAbstractButton::clicked, this, std::move(handler));
}

QWidget* CDialog::GetDlgItem(int id) const { return m_controls.value(id, nullptr); }

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return true;
}

bool CDialog::OnInitDialog() { return UpdateData(false); }

void CDialog::DoDataExchange(CDataExchange*) {}

int CDialog::DoModal() {
  const bool focusFirstTabStop = OnInitDialog();
  // Owned dialogs block their owner only; a dialog without owner blocks nothing.
  setWindowModality(parentWidget() != nullptr ? Qt::WindowModal : Qt::NonModal);
  show();
  if (focusFirstTabStop) FocusFirstTabStop();
  const int result = RunDialogLoop(*this);
  OnDestroy();
  return result;
}

void CDialog::FocusFirstTabStop() {
  for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(this)) {
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void CDialog::accept() {
  if (UpdateData(true)) QDialog::accept();
}

// Enter presses the focused push button, else the default button; with
// neither it is the accept command.
void CDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || event->modifiers() != Qt::NoModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
  if (target == nullptr) {
    for (QPushButton* button : findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isVisible()) target = button;
    }
  }
  if (target == nullptr) {
    accept();
  } else if (target->isEnabled()) {
    target->click();
  }
}

int RunDialogLoop(QDialog& dialog) {
  if (!dialog.isVisible()) return dialog.result();
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

void FitListToEntries(QComboBox* combo) {
  const QFontMetrics metrics(combo->view()->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
  // Room for the item's own margins, the list's frame and its scroll bar.
  const int margins = 2 * metrics.averageCharWidth() + 2 * combo->view()->frameWidth() +
                      combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo->view());
  combo->view()->setMinimumWidth(widest + margins);
}

void DDX_Text(CDataExchange* pDX, int id, QString& value) {
  auto* edit = qobject_cast<QLineEdit*>(pDX->m_pDlgWnd->GetDlgItem(id));
  Q_ASSERT(edit != nullptr);
  if (pDX->m_bSaveAndValidate) {
    value = edit->text();
  } else {
    edit->setText(value);
    edit->setCursorPosition(0);  // show the start of a long text, as the platform's edit does
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* box = qobject_cast<QCheckBox*>(pDX->m_pDlgWnd->GetDlgItem(id));
  Q_ASSERT(box != nullptr);
  if (pDX->m_bSaveAndValidate) {
    value = box->isChecked() ? 1 : 0;
  } else {
    box->setChecked(value != 0);
  }
}
