#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/un.h>

// A private temporary directory that stands in for $XDG_RUNTIME_DIR, where the program makes its
// local sockets. A socket's whole path must fit sockaddr_un (107 bytes), so it is made under the
// temporary directory only when that leaves room for a socket's name, else under /tmp.
class RuntimeDir : public QTemporaryDir {
public:
    RuntimeDir() : QTemporaryDir(parentFor(QDir::tempPath()) + QStringLiteral("/zarn-XXXXXX")) {}

    // Room kept for a socket's file name, e.g. "com.zarn.zarnapp.test123456.n12.1000.socket.lock".
    static constexpr qsizetype NameRoom = 64;

    static bool fits(const QString &directory)
    {
        // The directory's own name ("/zarn-XXXXXX"), a slash, the socket's name and the closing NUL.
        return QFile::encodeName(directory).size() + 12 + 1 + NameRoom + 1 <= qsizetype(sizeof(sockaddr_un::sun_path));
    }

private:
    static QString parentFor(const QString &temporary)
    {
        if (fits(temporary))
            return temporary;
        const QFileInfo tmp(QStringLiteral("/tmp"));
        return tmp.isDir() && tmp.isWritable() ? tmp.filePath() : temporary;
    }
};
