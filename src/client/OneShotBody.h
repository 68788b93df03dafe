#pragma once

#include <QByteArray>
#include <QIODevice>

// The body of a write, handed to the HTTP layer once. Qt sends a request again (up to three more times)
// when its connection closes before an answer, and rewinds the body first; a write the service may have
// taken must not arrive again, so once the body has been read, rewinding is refused and the request
// fails instead. A body of no bytes is never read, so nothing tells whether it went out: it refuses every
// rewind. Sent on a connection of its own, a write is never rewound for a connection that was already
// closed before it (the one case where sending it again would be safe).
class OneShotBody : public QIODevice {
    Q_OBJECT

public:
    explicit OneShotBody(QByteArray data, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override;
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray m_data;
    bool m_read = false;
};
