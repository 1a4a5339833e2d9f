#pragma once

// Qt's own texts in Russian, the program's language, whatever the locale the
// program runs in: the print and file dialogs, the edit boxes' context menu.
// The program's own messages set every text of theirs themselves (captions
// "Information" and "Warning", the button "OK"), so no translation reaches
// them.

class QCoreApplication;
class QString;

// Qt's Russian translations from Qt's translations folder (Debian's
// qt6-translations-l10n); what the program body calls.
bool InstallRussianQtTexts(QCoreApplication& app);

// The same from `folder`. A missing or unreadable file is no reason to stop:
// a warning says so, Qt's texts stay English and false is returned.
bool InstallRussianQtTextsFrom(QCoreApplication& app, const QString& folder);
