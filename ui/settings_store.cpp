#include "ui/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace {

const QString kMaker = QStringLiteral("ZEFO");
const QString kProfileName = QStringLiteral("TRIMOL.INI");

struct ProfileStore {
  QString path;
  QSettings::Format format;
};

// Where the profile is kept, or none before UseSettingsLocation. On Windows
// the maker's registry key text is itself a full path below the user's
// "Software" key; elsewhere the profile is an INI file in the maker's folder.
std::optional<ProfileStore> FindProfileStore() {
  const QString maker = QCoreApplication::organizationName();
  if (maker.isEmpty()) return std::nullopt;
#ifdef _WIN32
  return ProfileStore{QStringLiteral("HKEY_CURRENT_USER\\Software\\HKEY_CURRENT_USER\\Software\\") + maker +
                          QLatin1Char('\\') + kProfileName,
                      QSettings::NativeFormat};
#else
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return ProfileStore{folder + QLatin1Char('/') + maker + QLatin1Char('/') + kProfileName, QSettings::IniFormat};
#endif
}

}  // namespace

void UseSettingsLocation() { QCoreApplication::setOrganizationName(kMaker); }

QString ReadSettingsText(const QString& section, const QString& entry) {
  const std::optional<ProfileStore> store = FindProfileStore();
  if (!store) return QString();
  const QSettings settings(store->path, store->format);
  const QVariant value = settings.value(section + QLatin1Char('/') + entry);
  // An INI text with commas reads back as a list: give it back as written.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

void WriteSettingsText(const QString& section, const QString& entry, const QString& text) {
  const std::optional<ProfileStore> store = FindProfileStore();
  if (!store) return;
  QSettings settings(store->path, store->format);
  settings.setValue(section + QLatin1Char('/') + entry, text);
  settings.sync();
}
