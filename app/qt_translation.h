#pragma once
// Qt's own texts (the folder chooser, a text field's right-click menu, the print preview,
// the drivers' messages) in Simplified Chinese, like every text of the program, and its
// dates and numbers written the Chinese way.

#include <QByteArray>
#include <QString>

namespace app {

// The file of Qt's Chinese texts, where Qt's translations are installed
// (Debian: qt6-translations-l10n).
QString QtTranslationFile();

// Installs Qt's Chinese texts in the running application, with the few words its file
// dialogs use that the file lacks (a folder's type); false, with a warning in the log,
// when they are not installed.
bool InstallQtTranslation();

// Whether a locale named as the environment names it (LC_ALL, LC_TIME, LANG) is the C or
// POSIX locale ("", "C", "POSIX", "C.UTF-8").
bool IsCOrPosixLocale(const QByteArray& name);

// Under a C or POSIX locale (a console, a machine whose locales were never set up), Qt
// would write dates and numbers the C way, in English: the program's default locale
// becomes Simplified Chinese, and so do the dates and numbers Qt's own dialogs take from
// the system locale (the folder chooser's 修改日期). To be called before the application
// object is made; the C library keeps the environment's locale. False when the
// environment names another locale, which is then left as it is.
bool UseChineseLocaleUnderC();

}  // namespace app
