#pragma once

#include "platform/EmbeddedPage.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

class WebAuthenticator;
class WebPlugin;

// Thrown where the web library is needed but could not be loaded.
class WebUnavailableError : public std::exception {
public:
    const char *what() const noexcept override { return "the web library could not be loaded"; }
};

// Finds and loads the web library (every use of Qt WebEngine, src/web) the first time a web page or the
// sign-in page is needed; nothing of the engine is in the process before that. The library is looked
// for relative to the program: installed (<libdir>/zarnapp beside <bindir>), in the build tree ("plugins"
// beside the program) and, for test programs inside a build tree, in the build tree's "plugins".
class WebModule {
public:
    // The loaded library; null when it is missing or broken (tried once per process).
    static WebPlugin *plugin();
    static bool isLoaded();
    // Why the last load failed, for the log; empty when it did not fail.
    static QString loadError();
    // What a page shows where its web content would be when the library cannot be loaded.
    static QString unavailableText();
    // The library files tried, in order.
    static QStringList candidates();

    // Pages get placeholders that load the library when they are first shown.
    static EmbeddedPageFactory pageFactory();
    // A web sign-in session; throws WebUnavailableError when the library cannot be loaded.
    static std::unique_ptr<WebAuthenticator> makeAuthenticator(const QList<QSslCertificate> &extraCa);
    // Drops the embedded pages' HTTP cache; nothing when the library cannot be loaded.
    static void clearWebData();

    // Tests: load this file instead of searching, and forget an earlier failed load. Has no effect once
    // the library is loaded (it is never unloaded).
    static void setLibraryFileForTesting(const QString &file);
};
