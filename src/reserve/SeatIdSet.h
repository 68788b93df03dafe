#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// A set of seat ids that is cheap to fill from a burst of seat events. An id of four characters (the
// form of every seat id of the service) is kept as the number its four UTF-16 units make: hashing that
// number costs a small fraction of hashing the text, and the hash stays seeded. Any other id is kept as
// text. The two kinds never meet, so each id is in the set at most once.
class SeatIdSet {
public:
    // True when the id was not in the set yet.
    bool insert(const QString &seatId);
    bool isEmpty() const { return m_codes.isEmpty() && m_texts.isEmpty(); }
    qsizetype size() const { return m_codes.size() + m_texts.size(); }
    // Room for `count` ids of the service's form.
    void reserve(qsizetype count) { m_codes.reserve(count); }
    void clear();

private:
    // The number a four-character id is kept as; nothing for an id of another length.
    static std::optional<quint64> code(QStringView seatId);

    QSet<quint64> m_codes;
    QSet<QString> m_texts;
};
