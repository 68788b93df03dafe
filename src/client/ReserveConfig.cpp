/*
 * Loads the hall layouts and room table from JSON documents in the program's resources. Each is
 * decoded into a function-local static and returned by reference. Any failure gives an empty table
 * and a warning, so later lookups simply find nothing. The seat id list is derived from the
 * primary layout, and areaLayout picks the alternate or primary layout by setting and window
 * state.
 */
#include "client/ReserveConfig.h"

#include "client/SettingsKeys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The documents are constants of the program; were one unreadable its table would stay empty and every
// lookup in it would find nothing, rather than stop the program.
QJsonObject document(const QString &name)
{
    // Documents are looked up under the resource prefix ":/reserve/", so name is a bare file name.
    QFile file(QStringLiteral(":/reserve/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("seat layout document %s is missing", qPrintable(name));
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        qWarning("seat layout document %s is not a JSON object", qPrintable(name));
    // For a document that is not an object, this is an empty object, so no entries are decoded.
    return doc.object();
}

// A decoder reads the whole document or nothing.
template <typename Record>
QHash<QString, Record> table(const QString &name)
{
    const QJsonObject doc = document(name);
    QHash<QString, Record> out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Each value goes to the record type's own fromJson, which reports failure with an empty
        // optional.
        const auto record = Record::fromJson(it.value());
        if (!record) {
            qWarning("seat layout document %s: unreadable entry %s", qPrintable(name), qPrintable(it.key()));
            return {};
        }
        out.insert(it.key(), *record);
    }
    return out;
}

} // namespace

const QHash<QString, AreaInfo> &ReserveConfig::areaLayoutPrimary()
{
    static const QHash<QString, AreaInfo> layout = table<AreaInfo>(QStringLiteral("areaLayoutPrimary.json"));
    return layout;
}

const QHash<QString, AreaInfo> &ReserveConfig::areaLayoutAlternate()
{
    static const QHash<QString, AreaInfo> layout = table<AreaInfo>(QStringLiteral("areaLayoutAlternate.json"));
    return layout;
}

const QHash<QString, RoomInfo> &ReserveConfig::roomConfig()
{
    static const QHash<QString, RoomInfo> rooms = table<RoomInfo>(QStringLiteral("roomConfig.json"));
    return rooms;
}

const QStringList &ReserveConfig::allSeatIds()
{
    static const QStringList ids = [] {
        // The order is fixed by the halls' area order, not by the hash.
        QStringList areas;
        for (const QChar room : {u'a', u'b', u's'}) {
            // Highest area number per hall: 8 for a, 9 for b and 6 for s; e.g. hall b yields b1 to
            // b9.
            const int last = room == u'a' ? 8 : room == u'b' ? 9 : 6;
            for (int n = 1; n <= last; ++n)
                areas.append(QString(room) + QString::number(n));
        }
        QStringList out;
        const auto &layout = areaLayoutPrimary();
        for (const QString &area : areas) {
            const auto it = layout.constFind(area);
            // An area missing from the layout adds no seats, and the list goes on.
            if (it == layout.constEnd())
                continue;
            for (const TableInfo &t : it->tables) {
                for (const QString &cell : t.data) {
                    // Cells "0" and "gap" are not seat ids and are skipped; any other cell text is
                    // kept, in table order.
                    if (cell != QStringLiteral("0") && cell != QStringLiteral("gap"))
                        out.append(cell);
                }
            }
        }
        return out;
    }();
    return ids;
}

const AreaInfo *ReserveConfig::areaLayout(const QString &areaId, qint64 useOptimizedLayouts, ReserveState state)
{
    // Any setting value other than 0 or 1 leaves this true; e.g. 2 always prefers the alternate
    // layout when it has the area.
    bool optimised = true;
    if (useOptimizedLayouts == 0)
        optimised = false;
    else if (useOptimizedLayouts == 1)
        optimised = state == ReserveState::waiting || state == ReserveState::started;

    if (optimised) {
        const auto &alternate = areaLayoutAlternate();
        if (const auto it = alternate.constFind(areaId); it != alternate.constEnd())
            return &*it;
    }
    const auto &primary = areaLayoutPrimary();
    const auto it = primary.constFind(areaId);
    // The pointer refers into a static table that is never modified, so it stays valid for the
    // rest of the program.
    return it == primary.constEnd() ? nullptr : &*it;
}

const AreaInfo *ReserveConfig::areaLayout(const QString &areaId, ReserveState state)
{
    return areaLayout(areaId, Settings::useOptimizedLayouts.value(), state);
}
