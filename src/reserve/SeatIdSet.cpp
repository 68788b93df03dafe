#include "reserve/SeatIdSet.h"

std::optional<quint64> SeatIdSet::code(QStringView seatId)
{
    if (seatId.size() != 4)
        return std::nullopt;
    quint64 code = 0;
    for (const QChar c : seatId)
        code = code << 16 | c.unicode();
    return code;
}

bool SeatIdSet::insert(const QString &seatId)
{
    // Entered and checked in one lookup: an id already there leaves the set as it was.
    if (const std::optional<quint64> number = code(seatId)) {
        const qsizetype before = m_codes.size();
        m_codes.insert(*number);
        return m_codes.size() != before;
    }
    const qsizetype before = m_texts.size();
    m_texts.insert(seatId);
    return m_texts.size() != before;
}

void SeatIdSet::clear()
{
    if (!m_codes.isEmpty())
        m_codes.clear();
    if (!m_texts.isEmpty())
        m_texts.clear();
}
