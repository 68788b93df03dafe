/*
 * Checks ReserveConfig's two seat layout tables, its room table and its flat list of seat ids, and
 * how areaLayout chooses between the layouts from the optimised-layout setting and the reservation
 * state. A layout maps area ids to an AreaInfo whose tables are row-by-column grids of cells. The
 * helpers here count a cell as a seat unless it is "gap" or "0". Before any test runs,
 * initTestCase points the configuration directory at a temporary one, so the settings that
 * layoutChoiceReadsTheSetting writes go there.
 */
#include "client/ReserveConfig.h"
#include "client/SettingsKeys.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(ReserveState)

namespace {

// Any name other than "primary" gives the alternate layout.
const QHash<QString, AreaInfo> &layoutNamed(const QString &name)
{
    return name == QStringLiteral("primary") ? ReserveConfig::areaLayoutPrimary() : ReserveConfig::areaLayoutAlternate();
}

// "0" marks a place that holds no seat, as in the last cell of a6.
bool isSeat(const QString &cell) { return cell != QStringLiteral("gap") && cell != QStringLiteral("0"); }

QStringList seatsOf(const AreaInfo &area)
{
    QStringList seats;
    for (const TableInfo &t : area.tables) {
        for (const QString &cell : t.data) {
            if (isSeat(cell))
                seats.append(cell);
        }
    }
    return seats;
}

// Area ids run from 1 to 8 in room a and from 1 to 9 in room b, and any other letter gets 1 to 6.
// For example, "abs" gives the 23 ids a1…a8, b1…b9 and s1…s6 in that order.
QStringList areaIds(const QString &rooms)
{
    QStringList ids;
    for (const QChar room : rooms) {
        const int last = room == u'a' ? 8 : room == u'b' ? 9 : 6;
        for (int n = 1; n <= last; ++n)
            ids.append(QString(room) + QString::number(n));
    }
    return ids;
}

} // namespace

class TestSeatLayouts : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8()); }

    void documentsAreWellFormed_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("areas");
        QTest::addColumn<int>("seats");
        // The alternate layout covers only a1…a8 and b1…b8. Its 123 + 98 = 221 seats are the
        // primary layout's 323 without b9's 4 seats and the s room's 98.
        QTest::newRow("primary") << "primary" << areaIds(QStringLiteral("abs")) << 323;
        QTest::newRow("alternate") << "alternate" << areaIds(QStringLiteral("a")) + areaIds(QStringLiteral("b")).mid(0, 8)
                                   << 221;
    }
    void documentsAreWellFormed()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, areas);
        QFETCH(int, seats);
        const auto &table = layoutNamed(layout);
        QStringList keys = table.keys();
        keys.sort();
        areas.sort();
        QCOMPARE(keys, areas);

        // A seat id is its two-character area id followed by a two-digit number. In a203, for
        // instance, mid(2) gives "03", which reads as 3.
        static const QRegularExpression seatId(QStringLiteral("^[abs][1-9][0-9]{2}$"));
        QSet<QString> all;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString &area = it.key();
            for (const TableInfo &t : it->tables)
                QVERIFY2(t.r * t.c == t.data.size(), qPrintable(area));
            const QStringList areaSeats = seatsOf(*it);
            QVERIFY2(it->count == areaSeats.size(), qPrintable(area));
            // Numbered 01…count without holes, each seat once.
            QSet<int> numbers;
            for (const QString &seat : areaSeats) {
                QVERIFY2(seatId.match(seat).hasMatch() && seat.startsWith(area), qPrintable(seat));
                numbers.insert(seat.mid(2).toInt());
                all.insert(seat);
            }
            QCOMPARE(numbers.size(), areaSeats.size());
            QVERIFY2(numbers.contains(1) && numbers.contains(int(it->count)), qPrintable(area));
        }
        // The set of all seats has to reach the full total, so no seat id is shared between two
        // areas.
        QCOMPARE(all.size(), seats);
    }

    // A few areas written out, so that the tables below are known to be the right ones: the shape of
    // each table (rows×columns) and whether the area stands upright.
    void tablesWrittenOut_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("tables");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("primary a2") << "primary" << "a2" << "2×2 2×2 1×2 2×2 2×2" << false;
        QTest::newRow("alternate a2") << "alternate" << "a2" << "2×5 1×2 2×5" << true;
        QTest::newRow("primary a4") << "primary" << "a4" << "3×2 3×2 3×2" << false;
        QTest::newRow("alternate a4") << "alternate" << "a4" << "3×5 3×2" << true;
        QTest::newRow("primary s3") << "primary" << "s3" << "9×1 9×1" << false;
        QTest::newRow("primary b9") << "primary" << "b9" << "2×1 2×1" << true;
    }
    void tablesWrittenOut()
    {
        QFETCH(QString, layout);
        QFETCH(QString, area);
        const AreaInfo info = layoutNamed(layout).value(area);
        QStringList shapes;
        for (const TableInfo &t : info.tables)
            shapes << QStringLiteral("%1×%2").arg(t.r).arg(t.c);
        // QTEST compares against the row's column of the same name.
        QTEST(shapes.join(u' '), "tables");
        QTEST(info.vertical, "vertical");
    }

    void alternateSeatsTheSameSeats()
    {
        const auto &primary = ReserveConfig::areaLayoutPrimary();
        const auto &alternate = ReserveConfig::areaLayoutAlternate();
        for (auto it = alternate.begin(); it != alternate.end(); ++it) {
            const QStringList a = seatsOf(*it);
            const QStringList p = seatsOf(primary.value(it.key()));
            // The two layouts are compared as sets, so an area may order its seats differently as
            // long as both hold the same ids.
            QCOMPARE(QSet<QString>(a.begin(), a.end()), QSet<QString>(p.begin(), p.end()));
        }
    }

    void areaA6EndsInAPlaceWithoutSeat()
    {
        for (const auto *table : {&ReserveConfig::areaLayoutPrimary(), &ReserveConfig::areaLayoutAlternate()}) {
            const AreaInfo a6 = table->value(QStringLiteral("a6"));
            qint64 places = 0;
            for (const TableInfo &t : a6.tables)
                places += std::count_if(t.data.begin(), t.data.end(), [](const QString &c) { return c != QStringLiteral("gap"); });
            QCOMPARE(places, 16);
            QCOMPARE(a6.count, 15);
            QCOMPARE(a6.tables.last().data.last(), QStringLiteral("0"));
        }
    }

    void allSeatIdsFollowThePrimaryOrder()
    {
        const QStringList &ids = ReserveConfig::allSeatIds();
        QCOMPARE(ids.size(), 323);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 323);
        QVERIFY(!ids.contains(QStringLiteral("0")) && !ids.contains(QStringLiteral("gap")));

        QStringList expectedStart;
        for (int n = 1; n <= 15; ++n)
            expectedStart.append(QStringLiteral("a1%1").arg(n, 2, 10, QLatin1Char('0')));
        // Ids follow cell order and not number order, so a203 comes before a202.
        expectedStart << "a201" << "a203" << "a202" << "a204" << "a205";
        QCOMPARE(ids.mid(0, expectedStart.size()), expectedStart);

        // Area by area in hall order, every seat of the primary layout.
        QStringList expected;
        for (const QString &area : areaIds(QStringLiteral("abs")))
            expected += seatsOf(ReserveConfig::areaLayoutPrimary().value(area));
        QCOMPARE(ids, expected);
        // Landmarks written out: the first seats of a8 and s5 (after 100 and 300 seats), one inside b7.
        QCOMPARE(ids.at(100), QStringLiteral("a801"));
        QCOMPARE(ids.at(200), QStringLiteral("b722"));
        QCOMPARE(ids.at(300), QStringLiteral("s504"));
        QCOMPARE(ids.last(), QStringLiteral("s608"));
    }

    void seatCountsPerArea()
    {
        const QHash<QString, int> counts{
            {"a1", 15}, {"a2", 18}, {"a3", 8},  {"a4", 18}, {"a5", 10}, {"a6", 15}, {"a7", 16}, {"a8", 23},
            {"b1", 14}, {"b2", 8},  {"b3", 12}, {"b4", 4},  {"b5", 11}, {"b6", 6},  {"b7", 24}, {"b8", 19},
            {"b9", 4},  {"s1", 18}, {"s2", 18}, {"s3", 18}, {"s4", 18}, {"s5", 18}, {"s6", 8}};
        for (const auto *table : {&ReserveConfig::areaLayoutPrimary(), &ReserveConfig::areaLayoutAlternate()}) {
            for (auto it = table->begin(); it != table->end(); ++it)
                QCOMPARE(qMakePair(it.key(), int(it->count)), qMakePair(it.key(), counts.value(it.key())));
        }
    }

    void rooms()
    {
        const auto &rooms = ReserveConfig::roomConfig();
        QCOMPARE(rooms.size(), 4);
        const QStringList all = rooms.value(QStringLiteral("*")).areas;
        QCOMPARE(all.size(), 23);
        QCOMPARE(all.first(), QStringLiteral("a1"));
        QCOMPARE(all.last(), QStringLiteral("s6"));
        // The "*" room lists the areas of a, b and s in that order, 23 in all.
        QCOMPARE(all, rooms.value("a").areas + rooms.value("b").areas + rooms.value("s").areas);
        QCOMPARE(rooms.value("b").areas, areaIds(QStringLiteral("b")));
        QCOMPARE(rooms.value("a").description, QStringLiteral("좌측(가람실)"));
        QCOMPARE(rooms.value("b").description, QStringLiteral("우측(나래실)"));
        QCOMPARE(rooms.value("s").description, QStringLiteral("세미나(다온실)"));
        QCOMPARE(rooms.value("*").description, QStringLiteral("전체"));
        for (auto it = rooms.begin(); it != rooms.end(); ++it)
            QCOMPARE(it->name, it.key());
    }

    void unknownIdsFindNothing()
    {
        QVERIFY(!ReserveConfig::areaLayoutPrimary().contains(QStringLiteral("c1")));
        QVERIFY(!ReserveConfig::areaLayoutAlternate().contains(QStringLiteral("c1")));
        QVERIFY(!ReserveConfig::roomConfig().contains(QStringLiteral("x")));
        // For an unknown area, areaLayout gives a null pointer whatever the setting and state.
        QVERIFY(!ReserveConfig::areaLayout(QStringLiteral("c1"), 2, ReserveState::started));
        QVERIFY(!ReserveConfig::areaLayout(QStringLiteral("c1"), 0, ReserveState::none));
    }

    void recordsRoundTripAndRefuseWrongTypes()
    {
        for (const AreaInfo &area : ReserveConfig::areaLayoutAlternate())
            QCOMPARE(AreaInfo::fromJson(area.toJson()), area);
        const RoomInfo all = ReserveConfig::roomConfig().value(QStringLiteral("*"));
        QCOMPARE(RoomInfo::fromJson(all.toJson()), all);

        QJsonObject area = ReserveConfig::areaLayoutPrimary().value("b9").toJson();
        area.remove("vertical");
        // fromJson refuses a record that lacks a member (vertical, or a room's description) or has
        // a member of the wrong type, such as r given as text or a cell given as a number.
        QVERIFY(!AreaInfo::fromJson(area));
        QVERIFY(!TableInfo::fromJson(QJsonObject{{"r", "1"}, {"c", 1}, {"data", QJsonArray{"b901"}}}));
        QVERIFY(!TableInfo::fromJson(QJsonObject{{"r", 1}, {"c", 1}, {"data", QJsonArray{901}}}));
        QVERIFY(!RoomInfo::fromJson(QJsonObject{{"name", "a"}, {"areas", QJsonArray{"a1"}}}));
    }

    void layoutChoice_data()
    {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<QString>("area");
        // Setting 0 always gives the primary layout, and 2, 7 and −1 always give the alternate
        // one. Areas that the alternate layout lacks, such as s3 and b9, fall back to primary, and
        // an unknown area gives none.
        QTest::addColumn<QString>("expected"); // "primary", "alternate" or "none"
        // Setting 1 optimises only while the reservation is open (waiting or started).
        const struct {
            const char *name;
            ReserveState state;
            const char *withSetting1;
        } states[] = {{"none", ReserveState::none, "primary"},
                      {"waiting", ReserveState::waiting, "alternate"},
                      {"started", ReserveState::started, "alternate"},
                      {"ended", ReserveState::ended, "primary"}};
        for (const auto &[name, state, withSetting1] : states) {
            QTest::addRow("0 %s a2", name) << qint64(0) << state << "a2" << "primary";
            QTest::addRow("1 %s a2", name) << qint64(1) << state << "a2" << withSetting1;
            QTest::addRow("2 %s a2", name) << qint64(2) << state << "a2" << "alternate";
            QTest::addRow("7 %s b8", name) << qint64(7) << state << "b8" << "alternate";
            QTest::addRow("-1 %s a1", name) << qint64(-1) << state << "a1" << "alternate";
            QTest::addRow("2 %s s3", name) << qint64(2) << state << "s3" << "primary";
            QTest::addRow("1 %s b9", name) << qint64(1) << state << "b9" << "primary";
            QTest::addRow("2 %s c1", name) << qint64(2) << state << "c1" << "none";
        }
    }
    void layoutChoice()
    {
        QFETCH(qint64, setting);
        QFETCH(ReserveState, state);
        QFETCH(QString, area);
        QFETCH(QString, expected);
        const AreaInfo *chosen = ReserveConfig::areaLayout(area, setting, state);
        if (expected == QStringLiteral("none")) {
            QVERIFY(!chosen);
            return;
        }
        const auto &table = layoutNamed(expected);
        QVERIFY(chosen);
        // areaLayout returns a pointer into the static tables, so comparing addresses shows which
        // layout it chose.
        QCOMPARE(chosen, &*table.constFind(area));
    }

    void layoutChoiceReadsTheSetting()
    {
        const auto &primary = ReserveConfig::areaLayoutPrimary();
        const auto &alternate = ReserveConfig::areaLayoutAlternate();
        // The two-argument overload reads Settings::useOptimizedLayouts. Each set() stays in
        // effect for the calls after it.
        Settings::useOptimizedLayouts.remove(); // the default is 2: always optimised
        QCOMPARE(ReserveConfig::areaLayout("a2", ReserveState::ended), &*alternate.constFind("a2"));
        Settings::useOptimizedLayouts.set(1);
        QCOMPARE(ReserveConfig::areaLayout("a2", ReserveState::ended), &*primary.constFind("a2"));
        QCOMPARE(ReserveConfig::areaLayout("a2", ReserveState::waiting), &*alternate.constFind("a2"));
        Settings::useOptimizedLayouts.set(0);
        QCOMPARE(ReserveConfig::areaLayout("a2", ReserveState::started), &*primary.constFind("a2"));
    }
};

QTEST_GUILESS_MAIN(TestSeatLayouts)
#include "TestSeatLayouts.moc"
