// Any answer at all must read the same whether its seat map is read from the bytes or from the parsed
// document: the same snapshot, field by field, or the same error. Aborts on the first that does not.

#include "SeatMapAnswers.h"
#include "support/SnapshotOutcome.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// With ZARNAPP_FUZZ_SEEDS naming a directory, the test table's answers are written there to start a corpus.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString seeds = qEnvironmentVariable("ZARNAPP_FUZZ_SEEDS");
    if (seeds.isEmpty())
        return 0;
    int n = 0;
    for (const SeatMapAnswer &answer : seatMapAnswers()) {
        QFile file(QDir(seeds).filePath(QStringLiteral("table-%1").arg(n++)));
        if (!file.open(QIODevice::WriteOnly) || file.write(answer.body) != answer.body.size())
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString general = SnapshotOutcome::outcome([&] { return SnapshotOutcome::generalReading(body); });
    const QString direct = SnapshotOutcome::outcome([&] { return ReserveDataResponse::fromBody(body); });
    if (general != direct) {
        std::fprintf(stderr, "general reading:\n%s\n\nseat map from the bytes:\n%s\n", qPrintable(general),
                     qPrintable(direct));
        std::abort();
    }
    return 0;
}
