#pragma once
// Drives the dialogs from a test: the body runs inside the event loop while
// the dialog shows, and whatever it leaves open is closed afterwards.

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include "ui/converter_dlg.h"
#include "ui/prompts.h"

// Test failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tonvert::test {

// The control `id` of `dialog` as a T (nullptr when it is none): the
// control named by its id.
template <typename T = QWidget>
T* Control(const QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// The path that the name field shows: its tooltip holds it whole, as the
// text of a long one loses its middle.
inline QString ShownPath(const QWidget& dialog) { return Control<QLineEdit>(dialog, kIdcName)->toolTip(); }

// The eleven equalizer sliders in the order of the settings entry: the
// preamp, then the bands 8k, 60, 500, 4k, 2k, 250, 1k, 175, 16k, 100.
inline std::array<QSlider*, 11> EqualizerSliders(const QWidget& dialog) {
  constexpr int kIds[] = {kIdcPreamp,  kIdcEq8kHz, kIdcEq60Hz,  kIdcEq500Hz, kIdcEq4kHz, kIdcEq2kHz,
                          kIdcEq250Hz, kIdcEq1kHz, kIdcEq175Hz, kIdcEq16kHz, kIdcEq100Hz};
  std::array<QSlider*, 11> sliders{};
  for (size_t i = 0; i < sliders.size(); ++i) sliders[i] = Control<QSlider>(dialog, kIds[i]);
  return sliders;
}

// The equalizer check box: 1 when checked.
inline int EqualizerChecked(const QWidget& dialog) {
  return Control<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked() ? 1 : 0;
}

// Shows `dialog` as the program does and runs the event loop until it has
// closed; `whileOpen` runs inside that loop, and a dialog it leaves open is
// rejected. Returns the dialog's result.
int RunShown(QDialog& dialog, const std::function<void()>& whileOpen);

// The visible top-level window of type T, or nullptr.
template <typename T>
T* FindShownWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

// Once the next window of type T shows (from a call the caller is about to
// make, which runs its own loop), runs `inspect` on it and then closes it.
template <typename T>
void WhenShown(const std::function<void(T*)>& inspect, int triesLeft = 100) {
  QTimer::singleShot(0, [inspect, triesLeft] {
    T* window = FindShownWindow<T>();
    if (window == nullptr) {
      if (triesLeft > 0) WhenShown<T>(inspect, triesLeft - 1);
      return;
    }
    inspect(window);
    if (window->isVisible()) window->close();
  });
}

// Sets XDG_CONFIG_HOME to a fresh folder and returns the settings file there.
std::string UseFreshConfigHome();

// A message box as the dialog asked for it, and what was true while it showed.
struct ShownBox {
  QWidget* owner;
  QString text;
  QString title;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool jobBusy;  // busy was set while the box showed
};

// Answers the dialog's pickers and message boxes for as long as it lives:
// the pickers from the lists (first entry first; an empty list cancels), each
// box by `answer` (by default Yes where offered, otherwise OK).
class ScriptedPrompts : public CPrompts {
 public:
  ScriptedPrompts() { SetPrompts(this); }
  ~ScriptedPrompts() override { SetPrompts(nullptr); }

  QString ChooseSourceFile(QWidget* owner) override;
  QString ChooseFolder(QWidget* owner, const QString& title) override;
  QMessageBox::StandardButton MessageBox(QWidget* owner, const QString& text, const QString& title,
                                         QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) override;
  // Recorded with no owner, answered, and closed at once.
  void ShowUnownedBox(const QString& text, const QString& title, QMessageBox::Icon icon,
                      std::function<void()> closed) override;

  // The texts of the boxes shown so far, "TITLE: TEXT" each.
  QStringList Shown() const;

  QStringList files;
  QStringList folders;
  QStringList folderTitles;  // the titles the folder browser was shown with
  std::function<QMessageBox::StandardButton(const ShownBox&)> answer;
  std::vector<ShownBox> boxes;
};

// Runs the event loop until `condition` holds; false when it still does not
// after the bound (a hang fails the test instead of stopping it).
bool WaitUntil(const std::function<bool()>& condition, int boundMilliseconds = 60000);

}  // namespace tonvert::test
