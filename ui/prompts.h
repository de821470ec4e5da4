#pragma once
// The windows through which the dialog asks the user something: the file
// picker, the folder browser and the message boxes. They sit behind one small
// interface so that tests can answer them; the program uses the platform's.

#include <functional>

#include <QMessageBox>
#include <QString>

class QWidget;

class CPrompts {
 public:
  virtual ~CPrompts() = default;

  // The file to load, or an empty text when the user cancelled.
  virtual QString ChooseSourceFile(QWidget* owner);
  // A folder's path, or an empty text when the user cancelled.
  virtual QString ChooseFolder(QWidget* owner, const QString& title);
  // A message box that blocks its owner until the user has answered; returns
  // the button the user chose.
  virtual QMessageBox::StandardButton MessageBox(QWidget* owner, const QString& text, const QString& title,
                                                 QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
  // A message box with an OK button and no owner: it returns at once and
  // leaves every window usable; `closed` runs once the user has closed it.
  virtual void ShowUnownedBox(const QString& text, const QString& title, QMessageBox::Icon icon,
                              std::function<void()> closed);
};

// The prompts in use: the platform's unless a test has installed its own.
CPrompts& Prompts();
// Installs `prompts` (nullptr: the platform's again). The caller keeps it alive.
void SetPrompts(CPrompts* prompts);
