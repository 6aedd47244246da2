#include "app/qttranslations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslations(QTranslator &translator, const QLocale &system)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString prefix = QStringLiteral("_");
    return translator.load(system, QStringLiteral("qtbase"), prefix, folder)
        || translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), prefix, folder);
}
