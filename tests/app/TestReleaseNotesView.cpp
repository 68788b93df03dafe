#include "app/ReleaseNotesView.h"
#include "client/SettingsKeys.h"
#include "client/SettingsStore.h"
#include "support/ServiceFixture.h"

#include <QLabel>
#include <QtTest>

class TestReleaseNotesView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    void showingMarksSeen_data()
    {
        QTest::addColumn<QJsonValue>("before");
        QTest::newRow("never seen") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("older notes seen") << QJsonValue("2.1.1");
        QTest::newRow("newest title, not the compared version") << QJsonValue("2.2.1");
        QTest::newRow("already seen") << QJsonValue("2.2.0");
    }
    void showingMarksSeen()
    {
        QFETCH(QJsonValue, before);
        SettingsStore &store = SettingsStore::standard();
        store.remove(Settings::checkedVersion.key());
        if (!before.isUndefined())
            store.setValue(Settings::checkedVersion.key(), before);

        ReleaseNotesView view;
        // Building the page is not showing it.
        QCOMPARE(store.value(Settings::checkedVersion.key()), before);
        view.show();
        QCOMPARE(store.value(Settings::checkedVersion.key()), QJsonValue("2.2.0"));
        // Also after a restart.
        store.reload();
        QCOMPARE(store.value(Settings::checkedVersion.key()), QJsonValue("2.2.0"));

        // Shown again after the user changed it elsewhere: written again.
        view.hide();
        store.setValue(Settings::checkedVersion.key(), QStringLiteral("2.1.1"));
        view.show();
        QCOMPARE(store.value(Settings::checkedVersion.key()), QJsonValue("2.2.0"));
    }

    void notesNewestFirst()
    {
        ReleaseNotesView view;
        QCOMPARE(view.windowTitle(), QStringLiteral("업데이트 내역"));
        QStringList titles;
        QList<int> noteCounts;
        for (QLabel *title : view.findChildren<QLabel *>(QStringLiteral("versionTitle"))) {
            titles << title->text();
            noteCounts << title->parentWidget()->findChildren<QLabel *>(QStringLiteral("update")).size();
        }
        QCOMPARE(titles, (QStringList{"2.2.1", "2.2.0", "2.1.1"}));
        QCOMPARE(noteCounts, (QList<int>{2, 2, 3}));
        const QList<QLabel *> notes = view.findChildren<QLabel *>(QStringLiteral("update"));
        QCOMPARE(notes.at(1)->text(), QStringLiteral("타이머에 애니메이션 효과 적용"));
        QCOMPARE(notes.at(1)->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestReleaseNotesView)
#include "TestReleaseNotesView.moc"
