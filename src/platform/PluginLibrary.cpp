/*
 * Finds and loads one plugin library on first request. instance() walks the files candidates()
 * lists in order and keeps the first one whose metadata declares the expected interface and whose
 * instance loads. It remembers the outcome, so later calls return it without trying again. The
 * reasons every candidate failed are joined into one logged error. setFileForTesting puts one file
 * in place of the search and lets a failed attempt run again.
 */
#include "platform/PluginLibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

PluginLibrary::PluginLibrary(QString fileName, QByteArray iid)
    : m_fileName(std::move(fileName))
    , m_iid(std::move(iid))
{
}

QStringList PluginLibrary::candidates() const
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList files;
    // Installed: <prefix>/<bindir>/zarnapp and <prefix>/<libdir>/zarnapp/.
    files << QDir::cleanPath(programDir.filePath(QStringLiteral(ZARNAPP_PLUGIN_RELDIR "/") + m_fileName));
    // Build tree: the program at the top of the build folder, the library in its "plugins".
    files << programDir.filePath(QStringLiteral("plugins/") + m_fileName);
    // Test programs sit in <build>/tests/<folder>; only inside a build tree (it has a CMakeCache.txt).
    QDir buildDir = programDir;
    // The CMakeCache.txt check keeps an installed program from looking two levels up.
    if (buildDir.cd(QStringLiteral("../..")) && buildDir.exists(QStringLiteral("CMakeCache.txt")))
        files << buildDir.filePath(QStringLiteral("plugins/") + m_fileName);
    return files;
}

QObject *PluginLibrary::instance()
{
    // A null result is cached as well: no file is tried again until setFileForTesting clears
    // m_tried.
    if (m_tried)
        return m_instance;
    m_tried = true;
    QStringList errors;
    for (const QString &file : m_fileForTesting.isEmpty() ? candidates() : QStringList{m_fileForTesting}) {
        if (!QFileInfo::exists(file)) {
            errors << file + QStringLiteral(": not found");
            continue;
        }
        QPluginLoader loader(file);
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        // The interface is checked from metadata before the plugin is instantiated; empty metadata
        // means the file is no plugin, and the loader's error says why.
        if (loader.metaData().value(QStringLiteral("IID")).toString().toLatin1() != m_iid) {
            errors << file + QStringLiteral(": ") +
                          (loader.metaData().isEmpty() ? loader.errorString() : QStringLiteral("not the expected library"));
            continue;
        }
        if ((m_instance = loader.instance())) {
            m_error.clear();
            return m_instance;
        }
        errors << file + QStringLiteral(": ") + loader.errorString();
    }
    m_error = errors.join(QStringLiteral("; "));
    qWarning().noquote() << m_fileName << "unavailable:" << m_error;
    return nullptr;
}

void PluginLibrary::setFileForTesting(const QString &file)
{
    // Once an instance exists it stays, since the library is never unloaded.
    if (m_instance)
        return;
    m_fileForTesting = file;
    m_tried = false;
    m_error.clear();
}
