#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Sends everything the process writes to its standard output or standard error into `path`, what other
// threads and libraries write straight to the file descriptor included, so a test can read it. When it
// goes, everything is handed on to the real stream; should the process die first, the file stays behind
// (its path is printed on standard error at the start).
class StreamCapture {
public:
    StreamCapture(FILE *stream, const QString &path) : m_stream(stream), m_path(path)
    {
        const int file =
            open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            return;
        std::fprintf(stderr, "standard %s goes to %s until the end of the test\n",
                     stream == stderr ? "error" : "output", qPrintable(path));
        std::fflush(stderr);
        std::fflush(m_stream);
        m_saved = dup(fileno(m_stream));
        dup2(file, fileno(m_stream));
        close(file);
    }
    ~StreamCapture()
    {
        if (m_saved < 0)
            return;
        std::fflush(m_stream);
        dup2(m_saved, fileno(m_stream));
        close(m_saved);
        const QByteArray all = text();
        std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), m_stream);
    }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;

    // All that was written so far.
    QByteArray text() const
    {
        std::fflush(m_stream);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    FILE *m_stream;
    QString m_path;
    int m_saved = -1;
};
