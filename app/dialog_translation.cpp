#include "app/dialog_translation.h"

#include <QLocale>
#include <QTranslator>

#include <memory>

namespace selvio {

bool installDialogTranslation(QCoreApplication& app) {
    // Qt's own widgets also format through the default locale: the file picker's type names.
    QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    auto catalogue = std::make_unique<QTranslator>();
    if (!catalogue->load(QString::fromLatin1(kDialogTranslationPath))) return false;
    catalogue->setParent(&app);
    return QCoreApplication::installTranslator(catalogue.release());
}

}  // namespace selvio
