#pragma once
// Greek texts for the parts of Qt that the operator meets: the colour and file pickers of the
// editor, the message boxes they raise and the context menus of text fields. Debian ships no
// Greek catalogue for Qt's own widgets, so the program carries its own, built in.

#include <QCoreApplication>

namespace selvio {

// The catalogue inside the program, as Qt's resource path.
inline constexpr char kDialogTranslationPath[] = ":/i18n/qt_dialogs_el.qm";

// Loads the built-in catalogue and installs it on the application, which then owns it. The
// program's windows speak Greek whatever the desktop's language, so the pickers do too. Returns
// false if the catalogue cannot be loaded; the pickers then stay in Qt's English.
bool installDialogTranslation(QCoreApplication& app);

}  // namespace selvio
