/*
 * Shows the file, folder and message dialogs with Qt's widgets behind virtual methods. Callers go
 * through Prompts(), which follows a replaceable pointer, so an installed substitute answers in
 * place of the built-in object. The choosers and MessageBox run their own event loop and return an
 * answer, while ShowUnownedBox returns immediately and reports through its callback.
 */
#include "ui/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {

CPrompts g_platformPrompts;
CPrompts* g_prompts = &g_platformPrompts;

}  // namespace

QString CPrompts::ChooseSourceFile(QWidget* owner) {
  QFileDialog picker(owner, QStringLiteral("Open RealAudio file"));
  picker.setFileMode(QFileDialog::ExistingFile);
  picker.setAcceptMode(QFileDialog::AcceptOpen);
  // The patterns of a filter are separated by spaces here.
  picker.setNameFilters({QStringLiteral("RealAudio (*.ra *.rm)"), QStringLiteral("All Files (*)")});
  picker.setDefaultSuffix(QStringLiteral("ra"));
  if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) return QString();
  return QDir::toNativeSeparators(picker.selectedFiles().constFirst());
}

// The browser starts where the user's own files are: the home folder.
QString CPrompts::ChooseFolder(QWidget* owner, const QString& title) {
  QFileDialog browser(owner, title, QDir::homePath());
  browser.setFileMode(QFileDialog::Directory);
  browser.setOption(QFileDialog::ShowDirsOnly);
  if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty()) return QString();
  return QDir::toNativeSeparators(QDir::cleanPath(browser.selectedFiles().constFirst()));
}

QMessageBox::StandardButton CPrompts::MessageBox(QWidget* owner, const QString& text, const QString& title,
                                                 QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons, owner);
  // Keeps Qt from detecting markup in the text and rendering it as rich text.
  box.setTextFormat(Qt::PlainText);
  // Set before exec, which would otherwise make the box application modal and block windows other
  // than the owner's.
  box.setWindowModality(Qt::WindowModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No button is recorded when the box ends without a click; the escape button then counts as the
  // answer, or NoButton if there is none.
  if (clicked == nullptr) clicked = box.escapeButton();
  return clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
}

void CPrompts::ShowUnownedBox(const QString& text, const QString& title, QMessageBox::Icon icon,
                              std::function<void()> closed) {
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  // The box has no parent to delete it, so it frees itself on closing.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);  // a message box is application modal unless told otherwise
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
    if (closed) closed();
  });
  box->show();
}

CPrompts& Prompts() { return *g_prompts; }

// The pointer is never null, so Prompts() can dereference it unchecked.
void SetPrompts(CPrompts* prompts) { g_prompts = prompts != nullptr ? prompts : &g_platformPrompts; }
