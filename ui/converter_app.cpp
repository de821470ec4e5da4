#include "ui/converter_app.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "ui/converter_dlg.h"

namespace {

// Where a profile is kept. On Windows the registry key text is itself a full
// path below the user's "Software" key, so the chain is
// Software\HKEY_CURRENT_USER\Software\ZEFO\TRIMOL.INI. Elsewhere it is an INI
// file named after the profile, in a folder named after the maker (the last
// part of the key), in the user's configuration folder.
struct ProfileStore {
  QString path;
  QSettings::Format format;
};

ProfileStore FindProfileStore(const QString& registryKey, const QString& profileName) {
#ifdef _WIN32
  return {QStringLiteral("HKEY_CURRENT_USER\\Software\\") + registryKey + QLatin1Char('\\') + profileName,
          QSettings::NativeFormat};
#else
  const QString maker = registryKey.section(QLatin1Char('\\'), -1);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return {folder + QLatin1Char('/') + maker + QLatin1Char('/') + profileName, QSettings::IniFormat};
#endif
}

}  // namespace

CConverterApp::CConverterApp(int& argc, char** argv) : QApplication(argc, argv) {
  // The program ends when InitInstance returns, not when a window closes.
  setQuitOnLastWindowClosed(false);
}

bool CConverterApp::InitInstance() {
  SetProfileLocation();
  CConverterDlg dialog(nullptr);
  // The one argument, a file to open (as a desktop's "Open with" passes it).
  const QStringList args = arguments();
  if (args.size() > 1) dialog.SetStartupFile(QDir::toNativeSeparators(QFileInfo(args.at(1)).absoluteFilePath()));
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return false;
}

void CConverterApp::SetProfileLocation() {
  m_strProfileName = QStringLiteral("TRIMOL.INI");
  m_strRegistryKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\ZEFO");
}

QString CConverterApp::GetProfileString(const QString& section, const QString& entry) const {
  if (m_strProfileName.isEmpty()) return QString();
  const ProfileStore store = FindProfileStore(m_strRegistryKey, m_strProfileName);
  const QSettings settings(store.path, store.format);
  const QVariant value = settings.value(section + QLatin1Char('/') + entry);
  // An INI text with commas reads back as a list: give it back as written.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

void CConverterApp::WriteProfileString(const QString& section, const QString& entry, const QString& text) const {
  if (m_strProfileName.isEmpty()) return;
  const ProfileStore store = FindProfileStore(m_strRegistryKey, m_strProfileName);
  QSettings settings(store.path, store.format);
  settings.setValue(section + QLatin1Char('/') + entry, text);
  settings.sync();  // a failed write is ignored: there is nothing the user could do
}

CConverterApp* AfxGetApp() { return qobject_cast<CConverterApp*>(QCoreApplication::instance()); }
