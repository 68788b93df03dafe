#pragma once

#include "client/SecretBackend.h"

#include <chrono>

// The Secret Service (through QtKeychain), under service "zarnapp" and key "accessToken@<service host>". A read
// that is not answered within the timeout counts as unavailable; a write waits for its answer.
class KeychainBackend : public SecretBackend {
public:
    explicit KeychainBackend(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<WriteOutcome> write(QString secret) override;

private:
    std::chrono::milliseconds m_timeout;
};
