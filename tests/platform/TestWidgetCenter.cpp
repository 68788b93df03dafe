/*
 * Checks WidgetCenter, a process-wide singleton, against a widgets file under a temporary
 * XDG_RUNTIME_DIR. configurationsPath is <runtime dir>/zarnapp/widgets.json, or empty when the
 * variable is unset, and currentConfigurations yields the "kind" of each element of a JSON array
 * in file order. A missing file gives an empty list, while a file that is not an array of objects,
 * each with a text "kind", makes the query throw. Reload requests are kept in call order and each
 * is also emitted as timelinesReloaded. Because the singleton and the environment outlive each
 * test, init resets the directory, the variable and the recorded reloads.
 */
#include "platform/WidgetCenter.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// m_runtime is one temporary directory for the whole test case, removed together with the fixture.
class TestWidgetCenter : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;

    // The kinds reported, or "<failed>" when the query threw.
    static QStringList reportedKinds()
    {
        try {
            QStringList kinds;
            for (const WidgetConfiguration &c : runTask(WidgetCenter::shared().currentConfigurations()))
                kinds << c.kind;
            return kinds;
        } catch (const std::exception &) {
            // A single marker entry lets a failure be compared in the same kinds column as real
            // results.
            return {QStringLiteral("<failed>")};
        }
    }

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8()); }
    void init()
    {
        // Set again before each test because noRuntimeDirectoryMeansNoWidgets unsets it.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // Removes any file an earlier row wrote, so the "no file" row really has none.
        QDir(m_runtime.filePath(QStringLiteral("zarnapp"))).removeRecursively();
        WidgetCenter::shared().clearReloads();
    }

    void publishedFileIsRead_data()
    {
        QTest::addColumn<QByteArray>("published"); // null: no file
        QTest::addColumn<QStringList>("kinds");
        // A null QByteArray means no file is written; the empty-file row below uses a non-null
        // empty array and so does write one.
        QTest::newRow("no file") << QByteArray() << QStringList();
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("two kinds in order") << QByteArray(R"([{"kind":"PenaltyWidget"},{"kind":"MealInfoWidget"}])")
                                            << QStringList{"PenaltyWidget", "MealInfoWidget"};
        QTest::newRow("other members ignored") << QByteArray(R"([{"kind":"MealInfoWidget","family":"small"}])")
                                               << QStringList{"MealInfoWidget"};
        QTest::newRow("korean kind") << QByteArray(R"([{"kind":"급식"}])") << QStringList{"급식"};
        QTest::newRow("empty file") << QByteArray("") << QStringList{"<failed>"};
        QTest::newRow("not json") << QByteArray("[{") << QStringList{"<failed>"};
        QTest::newRow("object, not array") << QByteArray(R"({"kind":"MealInfoWidget"})") << QStringList{"<failed>"};
        QTest::newRow("bare kind text") << QByteArray(R"(["MealInfoWidget"])") << QStringList{"<failed>"};
        // One bad element fails the whole read rather than being skipped.
        QTest::newRow("element without kind") << QByteArray(R"([{"kind":"MealInfoWidget"},{}])")
                                              << QStringList{"<failed>"};
        QTest::newRow("kind not text") << QByteArray(R"([{"kind":3}])") << QStringList{"<failed>"};
    }
    void publishedFileIsRead()
    {
        QFETCH(QByteArray, published);
        const QString path = WidgetCenter::configurationsPath();
        QCOMPARE(path, m_runtime.filePath(QStringLiteral("zarnapp/widgets.json")));
        if (!published.isNull()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // file is closed, and its data flushed, when it leaves scope at the closing brace,
            // before reportedKinds reads it.
            file.write(published);
        }
        QTEST(reportedKinds(), "kinds");
    }

    void unreadableFileFails()
    {
        // A directory where the file belongs cannot be read as one.
        QVERIFY(QDir().mkpath(WidgetCenter::configurationsPath()));
        // A path that exists but cannot be read as a file fails, unlike a missing file, which
        // gives an empty list.
        QCOMPARE(reportedKinds(), QStringList{"<failed>"});
    }

    void noRuntimeDirectoryMeansNoWidgets()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(WidgetCenter::configurationsPath().isEmpty());
        // With no runtime directory there is nowhere to look, which counts as no widgets rather
        // than as a failure.
        QCOMPARE(reportedKinds(), QStringList());
    }

    void reloadsAreRecordedInOrder()
    {
        WidgetCenter &center = WidgetCenter::shared();
        QSignalSpy spy(&center, &WidgetCenter::timelinesReloaded);
        center.reloadTimelines(QStringLiteral("MealInfoWidget"));
        center.reloadAllTimelines();
        center.reloadTimelines(QStringLiteral("PenaltyWidget"));

        // std::nullopt marks the reloadAllTimelines call between the two named reloads.
        const QList<std::optional<QString>> expected{QStringLiteral("MealInfoWidget"), std::nullopt,
                                                      QStringLiteral("PenaltyWidget")};
        QCOMPARE(center.reloads(), expected);
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(1).at(0).value<std::optional<QString>>(), std::optional<QString>());
        QCOMPARE(spy.at(2).at(0).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("PenaltyWidget")));
    }
};

QTEST_GUILESS_MAIN(TestWidgetCenter)
#include "TestWidgetCenter.moc"
