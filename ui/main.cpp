#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

#include "ui/command_line.h"
#include "ui/converter_dlg.h"
#include "ui/settings_store.h"

int main(int argc, char** argv) {
  // Before the application object: --help and --version need no display.
  const StartupRequest request = ReadCommandLine(std::vector<std::string>(argv, argv + argc), stdout, stderr);
  if (request.exit) return request.exitStatus;
  QApplication app(argc, argv);
  UseSettingsLocation();
  CConverterDlg dialog;
  if (!request.file.empty()) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(request.file));
    dialog.SetStartupFile(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
  }
  // The program ends with the dialog, also while a box without owner shows.
  QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
  dialog.show();
  return QApplication::exec();
}
