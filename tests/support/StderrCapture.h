#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Sends everything the process writes to its standard error into a file the test can read, the web
// engine's own log lines included (its threads write straight to the file descriptor). Make it in
// main(), before the application; when it goes, everything is handed on to the real standard error.
class StderrCapture {
public:
    StderrCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        const QByteArray all = text();
        std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), stderr);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // All that was written so far.
    QByteArray text() const
    {
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The web engine's lines for a server certificate it did not accept by itself.
    static bool hasHandshakeFailure(const QByteArray &log)
    {
        return log.contains("net_error -202") || log.contains("handshake failed");
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
