#pragma once
// Drives modal windows from a test: the body runs once the window's own event
// loop is running, and whatever it leaves open is closed afterwards.

#include <functional>
#include <ostream>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "ui/dialog.h"

// Test failures show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tonvert::test {

// Runs `dialog` modally; `whileOpen` runs inside its run. Returns DoModal's result.
inline int RunModal(CDialog& dialog, const std::function<void()>& whileOpen) {
  QTimer::singleShot(0, &dialog, [&dialog, whileOpen] {
    whileOpen();
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.DoModal();
}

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

}  // namespace tonvert::test
