#pragma once

#include "client/SecretBackend.h"

#include <chrono>

// The Secret Service (through QtKeychain), under service "zarnapp" and key "accessToken@<service host>". A store that
// does not answer within the timeout counts as unavailable.
class KeychainBackend : public SecretBackend {
public:
    explicit KeychainBackend(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QString secret) override;

private:
    std::chrono::milliseconds m_timeout;
};
