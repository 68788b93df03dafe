#pragma once

#include <QString>
#include <QStringList>

class QObject;

// One of the program's own plugin libraries (the web engine, the chart), loaded the first time it is
// needed rather than at start. Looked for relative to the program: installed (<libdir>/zarnapp beside
// <bindir>), in the build tree ("plugins" beside the program) and, for test programs inside a build
// tree, in the build tree's "plugins". Loading is tried once; a loaded library is never unloaded.
class PluginLibrary {
public:
    // `iid` is the plugin interface the library must declare.
    PluginLibrary(QString fileName, QByteArray iid);

    // The plugin's instance, loaded on the first call; null when the library is missing, broken or not
    // the expected one (see error()).
    QObject *instance();
    bool isLoaded() const { return m_instance; }
    // Why loading failed, for the log; empty when it did not fail.
    QString error() const { return m_error; }
    // The library files tried, in order.
    QStringList candidates() const;

    // Tests: load this file instead of searching, and forget an earlier failed load. No effect once loaded.
    void setFileForTesting(const QString &file);

private:
    QString m_fileName;
    QByteArray m_iid;
    QString m_fileForTesting;
    QObject *m_instance = nullptr;
    bool m_tried = false;
    QString m_error;
};
