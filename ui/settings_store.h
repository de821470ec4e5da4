#pragma once
// The per-user settings of the dialog: the INI file "TRIMOL.INI" in the
// maker's folder "ZEFO" of the user's configuration folder
// (~/.config/ZEFO/TRIMOL.INI); on Windows the registry key
// Software\HKEY_CURRENT_USER\Software\ZEFO\TRIMOL.INI.

#include <QString>

// Start-up: the process keeps its settings in the maker's place (the
// application's organisation name). Until then nothing is read or written.
void UseSettingsLocation();

// The text of `entry` in `section`; empty when it is missing.
QString ReadSettingsText(const QString& section, const QString& entry);
// A failed write is ignored: there is nothing the user could do.
void WriteSettingsText(const QString& section, const QString& entry, const QString& text);
