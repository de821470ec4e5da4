#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "ui/converter_dlg.h"
#include "ui/settings_store.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UseSettingsLocation();
  CConverterDlg dialog;
  // The one argument, a file to open (as a desktop's "Open with" passes it).
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) dialog.SetStartupFile(QDir::toNativeSeparators(QFileInfo(args.at(1)).absoluteFilePath()));
  // The program ends with the dialog, also while a box without owner shows.
  QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
  dialog.show();
  return QApplication::exec();
}
