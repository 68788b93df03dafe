// The seat map kept in version order: sequences of snapshots and announced updates, and what the model
// shows after them (version, queue, conflict flags, seat map, counts, own seat and the log).

#include "ReserveTestData.h"

#include <QtTest>

using namespace ReserveTestData;

namespace {

// One step of a sequence: a snapshot being applied, or an update arriving from the channel.
struct Step {
    // When snapshot is set the step applies it and update is ignored; otherwise update is received
    // from the channel.
    std::optional<ReserveDataResponse> snapshot;
    ReserveUpdate update;
};
using Steps = QList<Step>;

Step snap(qint64 version, const QString &seats = {}) { return Step{snapshotRecord(version, seats), {}}; }
// The update fields are version, user, source seat and target seat: add has no source, move has
// both, and cancel has no target.
Step add(qint64 version, const MinimalUser &user, const QString &to) { return Step{std::nullopt, {version, user, std::nullopt, to}}; }
Step move(qint64 version, const MinimalUser &user, const QString &from, const QString &to)
{
    return Step{std::nullopt, {version, user, from, to}};
}
Step cancel(qint64 version, const MinimalUser &user, const QString &from)
{
    return Step{std::nullopt, {version, user, from, std::nullopt}};
}

// Versions still waiting in the queue, in queue order; an empty list means everything was applied
// or dropped.
QList<qint64> queueOf(const ReserveService &s)
{
    QList<qint64> versions;
    for (const ReserveUpdate &u : s.reserveUpdateQueue())
        versions.append(u.version);
    return versions;
}

// "<reservedCount> a1:1,b2:1"
QString countsOf(const ReserveService &s)
{
    // The entries are sorted so the result does not depend on hash order; with no areas the text
    // ends in a bare space, as in the "0 " expected by the Top row.
    QStringList areas;
    for (auto it = s.areaData().cbegin(); it != s.areaData().cend(); ++it)
        areas.append(it.key() + QLatin1Char(':') + QString::number(it.value()));
    std::sort(areas.begin(), areas.end());
    return QString::number(s.reservedCount()) + QLatin1Char(' ') + areas.join(QLatin1Char(','));
}

// Everything a screen could read, to compare what it saw during a signal with the end state.
QString stateOf(const ReserveService &s)
{
    // All the readable parts go into one string, so comparing two states compares everything at
    // once; a missing own seat reads "-".
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(s.version())
        .arg(seatsOf(s), countsOf(s), s.reservedSeat().value_or(QStringLiteral("-")))
        .arg(s.hasVersionConflict())
        .arg(s.hasFatalVersionConflict())
        .arg(s.logs().size());
}

// These are the expected log templates; the rows fill %1 (and %2 for Gap) with the versions
// involved, such as Gap.arg(6).arg(8) for current 6 and received 8.
const QString Loading = QStringLiteral("Y 경고: 데이터를 불러오는 중 업데이트를 수신했습니다. (버전 %1)");
const QString Late = QStringLiteral("Y 경고: 현재 버전보다 낮은 버전의 업데이트를 수신했습니다. 무시합니다. (버전 %1)");
const QString Gap = QStringLiteral("Y 경고: 버전 누락이 발생했습니다. (현재 버전: %1, 수신한 버전: %2)");
const QString Draining = QStringLiteral("Y 대기 중인 업데이트 처리 중...");
const QString Remaining = QStringLiteral("Y 대기 중인 업데이트가 %1개 남았습니다.");
const QString Drained = QStringLiteral("W 대기 중인 업데이트를 모두 처리했습니다.");
const QString Loaded = QStringLiteral("W 데이터 불러오기 성공");
const QString TargetTaken = QStringLiteral("R 오류: 데이터 충돌이 발생했습니다. (%1 비어 있어야 하지만 그렇지 않습니다)");
const QString SourceMismatch = QStringLiteral("R 오류: 데이터 충돌이 발생했습니다. (변경된 학생과 %1의 학생이 일치하지 않습니다)");

} // namespace

// Registers Steps so that sequences_data can use it as a column type.
Q_DECLARE_METATYPE(Steps)

class TestReserveUpdates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QList<qint64>>("queue");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("ownSeat");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("in order: a new reservation")
            << Steps{snap(2), add(3, hong, "a101")} << qint64(3) << QList<qint64>{} << false << false
            << "a101=홍길동" << "1 a1:1" << "-" << QStringList{Loaded, "W 홍길동이 a101로 신청했습니다. (버전 3)"};
        QTest::newRow("in order: a change of seat")
            << Steps{snap(3, "a101=김민수"), move(4, kim, "a101", "b203")} << qint64(4) << QList<qint64>{} << false
            << false << "b203=김민수" << "1 a1:0,b2:1" << "-"
            << QStringList{Loaded, "W 김민수가 a101에서 b203으로 변경했습니다. (버전 4)"};
        QTest::newRow("in order: a cancellation")
            << Steps{snap(4, "a106=홍길동"), cancel(5, hong, "a106")} << qint64(5) << QList<qint64>{} << false << false
            << "" << "0 a1:0" << "-" << QStringList{Loaded, "W 홍길동이 a106 신청을 취소했습니다. (버전 5)"};
        // The second update at version 6 and the update at version 4 are both late against the
        // current version 6; each is logged with Late and leaves the map unchanged.
        QTest::newRow("late and repeated updates are dropped")
            << Steps{snap(5), add(6, hong, "a101"), add(6, kim, "a102"), add(4, kim, "a103")} << qint64(6)
            << QList<qint64>{} << false << false << "a101=홍길동" << "1 a1:1" << "-"
            << QStringList{Loaded, "W 홍길동이 a101로 신청했습니다. (버전 6)", Late.arg(6), Late.arg(4)};
        // Version 8 arrives after 6, so it is queued with a Gap line; 7 is then applied directly,
        // and the drain applies 8 and empties the queue.
        QTest::newRow("a gap filled later")
            << Steps{snap(5), add(6, hong, "a101"), add(8, kim, "a205"), add(7, alex, "b107")} << qint64(8)
            << QList<qint64>{} << false << false << "a101=홍길동 a205=김민수 b107=Alex" << "3 a1:1,a2:1,b1:1" << "-"
            << QStringList{Loaded, "W 홍길동이 a101로 신청했습니다. (버전 6)", Gap.arg(6).arg(8),
                           "W Alex이(가) b107로 신청했습니다. (버전 7)", Draining,
                           "W 김민수가 a205로 신청했습니다. (버전 8)", Drained};
        // 8 and 10 are both queued against 5; 6 and 7 apply, the drain applies 8 and stops because
        // 9 is missing, so 10 stays queued, the conflict stays set and one update is reported
        // remaining.
        QTest::newRow("the drain stops at the next gap")
            << Steps{snap(5), add(8, hong, "a108"), add(10, kim, "a110"), add(6, alex, "a106"), add(7, me, "a107")}
            << qint64(8) << QList<qint64>{10} << true << false << "a106=Alex a107=이하늘 a108=홍길동" << "3 a1:3"
            << "a107"
            << QStringList{Loaded, Gap.arg(5).arg(8), Gap.arg(5).arg(10), "W Alex이(가) a106으로 신청했습니다. (버전 6)",
                           "W 이하늘이 a107로 신청했습니다. (버전 7)", Draining,
                           "W 홍길동이 a108로 신청했습니다. (버전 8)", Remaining.arg(1)};
        // Both version-7 updates are queued; after 6 the drain applies the first one and the
        // second never reaches the map.
        QTest::newRow("two queued of one version: the first is applied")
            << Steps{snap(5), add(7, hong, "a101"), add(7, kim, "a102"), add(6, alex, "b101")} << qint64(7)
            << QList<qint64>{} << false << false << "a101=홍길동 b101=Alex" << "2 a1:1,b1:1" << "-"
            << QStringList{Loaded, Gap.arg(5).arg(7), Gap.arg(5).arg(7), "W Alex이(가) b101로 신청했습니다. (버전 6)",
                           Draining, "W 홍길동이 a101로 신청했습니다. (버전 7)", Drained};
        // Before any snapshot, every update is queued with a Loading line; the version-10 snapshot
        // makes 9 and 10 stale, the drain applies 11 and 12, and the Loaded line is logged after
        // the drain.
        QTest::newRow("queued while the snapshot loads, drained after it")
            << Steps{add(12, kim, "b112"), add(9, hong, "a109"), add(11, alex, "b111"), add(10, hong, "a110"),
                     snap(10, "a110=홍길동")}
            << qint64(12) << QList<qint64>{} << false << false << "a110=홍길동 b111=Alex b112=김민수" << "3 a1:1,b1:2"
            << "-"
            << QStringList{Loading.arg(12), Loading.arg(9), Loading.arg(11), Loading.arg(10), Draining,
                           "W Alex이(가) b111로 신청했습니다. (버전 11)", "W 김민수가 b112로 신청했습니다. (버전 12)",
                           Drained, Loaded};
        // 11 drains after the snapshot and 13 stays queued for the missing 12, yet the conflict
        // flag stays false here, unlike a gap found after loading.
        QTest::newRow("a gap after the snapshot stays queued")
            << Steps{add(9, hong, "a109"), add(10, hong, "a110"), add(11, kim, "a111"), add(13, alex, "a113"),
                     snap(10, "a110=홍길동")}
            << qint64(11) << QList<qint64>{13} << false << false << "a110=홍길동 a111=김민수" << "2 a1:2" << "-"
            << QStringList{Loading.arg(9), Loading.arg(10), Loading.arg(11), Loading.arg(13), Draining,
                           "W 김민수가 a111로 신청했습니다. (버전 11)", Remaining.arg(1), Loaded};
        // Version 0 is applied although it is below 5 and becomes the current version, so a later
        // 2 is a gap against 0 and stays queued with the conflict set.
        QTest::newRow("version 0 is applied and restarts the count")
            << Steps{snap(5), add(0, hong, "a101"), add(2, kim, "a102")} << qint64(0) << QList<qint64>{2} << true
            << false << "a101=홍길동" << "1 a1:1" << "-"
            << QStringList{Loaded, "W 홍길동이 a101로 신청했습니다. (버전 0)", Gap.arg(0).arg(2)};
        constexpr qint64 Top = std::numeric_limits<qint64>::max();
        // After the largest qint64, version 0 is applied as the next one rather than being dropped
        // as late.
        QTest::newRow("the 64-bit limit, then version 0")
            << Steps{snap(Top - 1), add(Top, hong, "a101"), add(0, kim, "a102")} << qint64(0) << QList<qint64>{}
            << false << false << "a101=홍길동 a102=김민수" << "2 a1:2" << "-"
            << QStringList{Loaded, "W 홍길동이 a101로 신청했습니다. (버전 9223372036854775807)",
                           "W 김민수가 a102로 신청했습니다. (버전 0)"};
        QTest::newRow("at the 64-bit limit, the same version is late")
            << Steps{snap(Top), add(Top, hong, "a101")} << Top << QList<qint64>{} << false << false << ""
            << "0 " << "-" << QStringList{Loaded, Late.arg(Top)};
        // Area a1 starts at the largest qint64; the add in that area leaves it there instead of
        // wrapping, while reservedCount still rises to 2.
        ReserveDataResponse full = snapshotRecord(5, "a101=김민수");
        full.areaData.insert(QStringLiteral("a1"), Top);
        QTest::newRow("an area count at the 64-bit limit stays there")
            << Steps{Step{full, {}}, add(6, hong, "a102")} << qint64(6) << QList<qint64>{} << false << false
            << "a101=김민수 a102=홍길동" << "2 a1:9223372036854775807" << "-"
            << QStringList{Loaded, "W 홍길동이 a102로 신청했습니다. (버전 6)"};
        // The update is applied although its target seat is taken: the occupant is replaced, the
        // fatal flag is set, and both counts go up to 2.
        QTest::newRow("conflict: the target seat is taken")
            << Steps{snap(5, "a102=김민수"), add(6, hong, "a102")} << qint64(6) << QList<qint64>{} << false << true
            << "a102=홍길동" << "2 a1:2" << "-"
            << QStringList{Loaded, TargetTaken.arg("a102가"), "W 홍길동이 a102로 신청했습니다. (버전 6)"};
        // Cancelling a seat that is already free still decrements, so the total and area a1 both
        // read −1.
        QTest::newRow("conflict: the source seat is free")
            << Steps{snap(5), cancel(6, hong, "a101")} << qint64(6) << QList<qint64>{} << false << true << ""
            << "-1 a1:-1" << "-"
            << QStringList{Loaded, SourceMismatch.arg("a101"), "W 홍길동이 a101 신청을 취소했습니다. (버전 6)"};
        // The move is applied although the source seat held another student: the source seat
        // empties and a103 gains the mover, so a1 ends at 1.
        QTest::newRow("conflict: the source seat is another student's")
            << Steps{snap(5, "a101=김민수"), move(6, hong, "a101", "a103")} << qint64(6) << QList<qint64>{} << false
            << true << "a103=홍길동" << "1 a1:1" << "-"
            << QStringList{Loaded, SourceMismatch.arg("a101"), "W 홍길동이 a101에서 a103으로 변경했습니다. (버전 6)"};
        // When the own user moves, reservedSeat follows to the new seat.
        QTest::newRow("own seat: moved")
            << Steps{snap(5, "a101=이하늘"), move(6, me, "a101", "a108")} << qint64(6) << QList<qint64>{} << false
            << false << "a108=이하늘" << "1 a1:1" << "a108"
            << QStringList{Loaded, "W 이하늘이 a101에서 a108로 변경했습니다. (버전 6)"};
        QTest::newRow("own seat: given up")
            << Steps{snap(5, "a101=이하늘"), cancel(6, me, "a101")} << qint64(6) << QList<qint64>{} << false << false
            << "" << "0 a1:0" << "-" << QStringList{Loaded, "W 이하늘이 a101 신청을 취소했습니다. (버전 6)"};
        QTest::newRow("own seat: another student's update leaves it")
            << Steps{snap(5, "a101=이하늘"), add(6, kim, "a100")} << qint64(6) << QList<qint64>{} << false << false
            << "a100=김민수 a101=이하늘" << "2 a1:2" << "a101"
            << QStringList{Loaded, "W 김민수가 a100으로 신청했습니다. (버전 6)"};
    }

    void sequences()
    {
        QFETCH(Steps, steps);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
        // The service's clock returns a fixed instant, and no snapshot is applied until a step
        // asks for one.
        ReserveService s(offlineRealtime(), [now] { return now; });

        // Whatever a screen reads while being told of a change must already be the step's end state.
        QStringList seen;
        QStringList announced;
        // Each handler records the signal's name and a full state snapshot taken while the signal
        // is being emitted.
        auto watch = [&](const char *name) {
            return [&, name] {
                announced.append(QString::fromLatin1(name));
                seen.append(stateOf(s));
            };
        };
        connect(&s, &ReserveService::reserveDataChanged, this, watch("reserveData"));
        // seatChanged records the seat id, so a seat announced twice in one step shows up as a
        // duplicate.
        connect(&s, &ReserveService::seatChanged, this, [&](const QString &seat) {
            announced.append(seat);
            seen.append(stateOf(s));
        });
        connect(&s, &ReserveService::reservedCountChanged, this, watch("reservedCount"));
        connect(&s, &ReserveService::areaDataChanged, this, watch("areaData"));
        connect(&s, &ReserveService::logsChanged, this, watch("logs"));
        connect(&s, &ReserveService::reservedSeatChanged, this, watch("reservedSeat"));
        connect(&s, &ReserveService::hasVersionConflictChanged, this, watch("hasVersionConflict"));
        connect(&s, &ReserveService::hasFatalVersionConflictChanged, this, watch("hasFatalVersionConflict"));

        for (const Step &step : steps) {
            seen.clear();
            announced.clear();
            if (step.snapshot)
                s.applyFetchResult(*step.snapshot, now);
            else
                s.receiveReserveUpdate(step.update);
            const QString end = stateOf(s);
            // Every state read during an emission must equal the state after the step, so signals
            // only fire once the model is fully updated.
            for (const QString &state : std::as_const(seen))
                QCOMPARE(state, end);
            // A set the same size as the list means no signal name and no seat id was announced
            // twice within the step.
            QCOMPARE(QSet<QString>(announced.cbegin(), announced.cend()).size(), announced.size());
        }

        QTEST(s.version(), "version");
        QTEST(queueOf(s), "queue");
        QTEST(s.hasVersionConflict(), "conflict");
        QTEST(s.hasFatalVersionConflict(), "fatal");
        QTEST(seatsOf(s), "seats");
        QTEST(countsOf(s), "counts");
        QTEST(s.reservedSeat().value_or(QStringLiteral("-")), "ownSeat");
        QTEST(logLines(s), "log");
    }

    // Many updates applied at once (a queue drained behind its snapshot): every seat they change is
    // announced once, in the order of its first change, whatever the form of its id; the area counts
    // read while the changes are announced are the end state.
    void longDrainAnnouncesEachSeatOnce()
    {
        const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
        ReserveService s(offlineRealtime(), [now] { return now; });
        QStringList seats;
        // Odd n give "a", even n give "b": a101, b102, … through b124.
        for (int n = 1; n <= 24; ++n)
            seats.append(QStringLiteral("%1%2").arg(QChar(n % 2 ? u'a' : u'b')).arg(100 + n)); // a101, b102, …
        // Ids of other lengths, among them ones whose leading characters match a four-character id.
        seats += QStringList{QStringLiteral("a10"), QStringLiteral("c"), QStringLiteral("a1011"), QStringLiteral("\uac00\uac01")};
        // An empty id and one of two NULs: areas "" and "\0\0", two areas however their numbers are made.
        seats += QStringList{QString(), QString(2, QChar()) + u'1'};
        // With no snapshot applied yet, every one of these updates (versions 1 to 30) is only
        // queued.
        qint64 version = 0;
        for (const QString &seat : std::as_const(seats))
            s.receiveReserveUpdate({++version, hong, std::nullopt, seat});
        // Seats changed again: freed, taken by another student, moved to a seat not listed yet.
        s.receiveReserveUpdate({++version, hong, QStringLiteral("a101"), std::nullopt});
        s.receiveReserveUpdate({++version, kim, std::nullopt, QStringLiteral("a101")});
        s.receiveReserveUpdate({++version, hong, QStringLiteral("c"), QStringLiteral("b126")});
        s.receiveReserveUpdate({++version, hong, QStringLiteral("a1011"), std::nullopt});

        QStringList announced;
        // The handlers are connected only now, so they see just the drain that the snapshot
        // triggers.
        connect(&s, &ReserveService::seatChanged, this, [&](const QString &seat) { announced.append(seat); });
        QStringList countsSeen;
        connect(&s, &ReserveService::areaDataChanged, this, [&] { countsSeen.append(countsOf(s)); });
        // A version-0 snapshot makes every queued version newer, so the whole queue drains in one
        // apply.
        s.applyFetchResult(snapshotRecord(0), now);

        // The order is that of each seat's first change; b126 first appears in the later move, so
        // it comes last.
        QCOMPARE(announced, seats + QStringList{QStringLiteral("b126")});
        QCOMPARE(s.version(), version);
        QVERIFY(!s.hasFatalVersionConflict());
        // a101…a123, a10 and a1011 given up; b102…b124 and b126; c taken and left.
        const QString counts = QStringLiteral("29 ") + QString(2, QChar()) +
                               QStringLiteral(":1,:1,a1:13,b1:13,c:0,\uac00\uac01:1");
        QCOMPARE(countsOf(s), counts);
        // areaDataChanged fires once during the drain, and what it reads is already the final
        // counts.
        QCOMPARE(countsSeen, QStringList{counts});
        QCOMPARE(s.occupant(QStringLiteral("a101"))->name, kim.name);
        QCOMPARE(s.occupant(QStringLiteral("b126"))->name, hong.name);
        // "c" was vacated by the move to b126, and "a1011" was given up, so neither has an
        // occupant.
        QVERIFY(!s.occupant(QStringLiteral("c")));
        QVERIFY(!s.occupant(QStringLiteral("a1011")));
    }
};

QTEST_GUILESS_MAIN(TestReserveUpdates)
#include "TestReserveUpdates.moc"
