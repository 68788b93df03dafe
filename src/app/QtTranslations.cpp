/*
 * Loads Qt's Korean base translation from Qt's installed translations folder into a translator
 * owned by the application.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication &app)
{
    // Owned by the application, which uses it until its end.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Never installed, so it is freed here and the app's translators stay as they were.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
