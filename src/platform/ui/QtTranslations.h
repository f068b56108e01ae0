#pragma once

class QCoreApplication;

namespace velna::ui {

// Qt's own texts (the buttons of its dialogs, the print and file dialogs, the
// context menu of every edit) in Brazilian Portuguese, from the translations
// the system's Qt ships (Debian: qt6-translations-l10n), whatever the
// shell's LANG. Installed only on an application object we made: a host's
// keeps the translators the host chose.
//
// Installs the translator as a child of `app`; false when the system has no
// such translation (Qt's texts then stay English) or it is already installed.
bool installQtTranslations(QCoreApplication& app);
// Takes the translator installQtTranslations put on `app` off again.
void removeQtTranslations(QCoreApplication& app);

}  // namespace velna::ui
