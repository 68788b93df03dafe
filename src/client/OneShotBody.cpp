/*
 * Serves a fixed byte array as a read-only, random-access device. It records the first read, so
 * that seek can refuse any rewind after it.
 */
#include "client/OneShotBody.h"

#include <algorithm>
#include <cstring>

OneShotBody::OneShotBody(QByteArray data, QObject *parent)
    : QIODevice(parent)
    , m_data(std::move(data))
{
    open(QIODevice::ReadOnly);
}

bool OneShotBody::seek(qint64 pos)
{
    // The layer moves the body only to send it again.
    if (m_read || m_data.isEmpty())
        return false;
    return QIODevice::seek(pos);
}

qint64 OneShotBody::readData(char *data, qint64 maxSize)
{
    // A position past the data makes count negative, which reports -1 as an error. At the exact
    // end count is 0, which means end of data.
    const qint64 count = std::min<qint64>(maxSize, m_data.size() - pos());
    if (count <= 0)
        return count < 0 ? -1 : 0;
    std::memcpy(data, m_data.constData() + pos(), size_t(count));
    m_read = true;
    return count;
}

qint64 OneShotBody::writeData(const char *, qint64) { return -1; }
