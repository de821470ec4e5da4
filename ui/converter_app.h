#pragma once
// CConverterApp: the application object. It decides where the settings
// entry lives, runs the main dialog modally and lets the program end.

#include <QApplication>
#include <QString>

class CConverterDlg;

class CConverterApp : public QApplication {
  Q_OBJECT

 public:
  CConverterApp(int& argc, char** argv);

  // Sets where the settings live, runs the main dialog with the file named
  // by the program's argument, if any, loaded; false: the program ends.
  bool InitInstance();

  // The profile: "TRIMOL.INI" of the maker "ZEFO" in the user's settings.
  void SetProfileLocation();
  QString GetProfileString(const QString& section, const QString& entry) const;  // empty when missing
  void WriteProfileString(const QString& section, const QString& entry, const QString& text) const;

  QString m_strProfileName;
  QString m_strRegistryKey;
  CConverterDlg* m_pMainWnd = nullptr;
};

// The one application object, or nullptr when the process has another.
CConverterApp* AfxGetApp();
