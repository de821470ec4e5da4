/*
 * Runs a dialog under test inside a local event loop and answers its pickers and message boxes
 * from a script instead of showing them. A test fills the answer lists first, then RunShown calls
 * its body once the loop is turning; WaitUntil can nest a further loop in that body so that a
 * worker's calls are served. Each box is recorded before it is answered, so the answer callback
 * can already read the record.
 */
#include "tests/ui/dialog_driver.h"

#include <cstdlib>

#include <QEventLoop>
#include <QTimer>

#include "core/conversion_state.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string UseFreshConfigHome() {
  const std::string home = ScratchDir() + "/config";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home + "/ZEFO/TRIMOL.INI";
}

namespace {

QString TakeFirst(QStringList& answers) { return answers.isEmpty() ? QString() : answers.takeFirst(); }

}  // namespace

QString ScriptedPrompts::ChooseSourceFile(QWidget*) { return TakeFirst(files); }

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title) {
  folderTitles << title;
  return TakeFirst(folders);
}

QMessageBox::StandardButton ScriptedPrompts::MessageBox(QWidget* owner, const QString& text, const QString& title,
                                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  boxes.push_back({owner, text, title, icon, buttons, State().busy.load()});
  if (answer) return answer(boxes.back());
  // The order decides: Yes|No gives Yes, Ok|Cancel gives Ok, and a box with Cancel alone falls
  // through to NoButton.
  for (QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No}) {
    if (buttons.testFlag(button)) return button;
  }
  return QMessageBox::NoButton;
}

void ScriptedPrompts::ShowUnownedBox(const QString& text, const QString& title, QMessageBox::Icon icon,
                                     std::function<void()> closed) {
  MessageBox(nullptr, text, title, icon, QMessageBox::Ok);
  if (closed) closed();
}

QStringList ScriptedPrompts::Shown() const {
  QStringList shown;
  for (const ShownBox& box : boxes) shown << box.title + ": " + box.text;
  return shown;
}

// A real event loop, not a sleep between rounds of events: each of the
// worker's synchronous calls is served as soon as it arrives.
bool WaitUntil(const std::function<bool()>& condition, int boundMilliseconds) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(5);
  bound.start(boundMilliseconds);
  loop.exec();
  // Asked once more, so a condition that comes true just as the bound runs out still counts.
  return condition();
}

int RunShown(QDialog& dialog, const std::function<void()>& whileOpen) {
  dialog.show();
  // The timer fires only once loop.exec runs below, when finished is already connected, so a body
  // that closes the dialog at once still ends the loop.
  QTimer::singleShot(0, &dialog, [&dialog, whileOpen] {
    whileOpen();
    if (dialog.isVisible()) dialog.reject();
  });
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec();
  return dialog.result();
}

}  // namespace tonvert::test
