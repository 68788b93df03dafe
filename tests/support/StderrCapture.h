#pragma once

#include "support/StreamCapture.h"

// Standard error into `path`, the web engine's own log lines included (its threads write straight to
// the file descriptor). Make it in main(), before the application.
class StderrCapture : public StreamCapture {
public:
    explicit StderrCapture(const QString &path) : StreamCapture(stderr, path) {}

    // The web engine's lines for a server certificate it did not accept by itself.
    static bool hasHandshakeFailure(const QByteArray &log)
    {
        return log.contains("net_error -202") || log.contains("handshake failed");
    }
};
