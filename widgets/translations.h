#pragma once

// Qt's own texts in Russian: the buttons of message boxes («Да», «Нет», «Отмена»), the
// file chooser and the context menus of fields; dates and the names of file types too.
// Returns whether Qt's Russian translation was found (Debian's qt6-translations-l10n);
// without it those texts stay in English and everything else works.
bool installRussianTranslations();
