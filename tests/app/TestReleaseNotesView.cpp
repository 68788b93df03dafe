/*
 * Checks a release notes view against the standard settings store. Showing the view, and not
 * merely building it, stores "2.2.0" under checkedVersion, and it does so again on every show. The
 * versions are listed newest first, each with its own notes. A screen reader finds the titles and
 * notes as separate static texts, with no bullet text among them. Each test builds its own view,
 * and the single ServiceFixture stays alive for the whole run.
 */
#include "app/ReleaseNotesView.h"
#include "client/SettingsKeys.h"
#include "client/SettingsStore.h"
#include "support/AccessibleTree.h"
#include "support/ServiceFixture.h"

#include <QLabel>
#include <QtTest>


class TestReleaseNotesView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

private Q_SLOTS:
    // Built once and kept until the test object is destroyed, so every test below runs under the
    // same fixture.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    // The value stored before the view is built, where Undefined means the key is absent. The
    // "2.2.1" row shows that the written value is always "2.2.0", even when the stored value
    // matches the top title, so the view overwrites the value rather than only raising it.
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
        // Removing the key first keeps a previous row's value from leaking into this row. The key
        // is then set only for rows that carry a value.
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
        // A second show on the same view writes the value again, so the write happens on every
        // show and not once per view.
        view.show();
        QCOMPARE(store.value(Settings::checkedVersion.key()), QJsonValue("2.2.0"));
    }

    void notesNewestFirst()
    {
        ReleaseNotesView view;
        QCOMPARE(view.windowTitle(), QStringLiteral("업데이트 내역"));
        QStringList titles;
        QList<int> noteCounts;
        // Each title's parent widget is taken as that version's block, so noteCounts pairs with
        // titles by index: 2.2.1 has 2 notes, 2.2.0 has 2 and 2.1.1 has 3.
        for (QLabel *title : view.findChildren<QLabel *>(QStringLiteral("versionTitle"))) {
            titles << title->text();
            noteCounts << title->parentWidget()->findChildren<QLabel *>(QStringLiteral("update")).size();
        }
        QCOMPARE(titles, (QStringList{"2.2.1", "2.2.0", "2.1.1"}));
        QCOMPARE(noteCounts, (QList<int>{2, 2, 3}));
        const QList<QLabel *> notes = view.findChildren<QLabel *>(QStringLiteral("update"));
        // Index 1 is the second note of the newest version. PlainText means the note's text is
        // shown as written, with no rich-text parsing.
        QCOMPARE(notes.at(1)->text(), QStringLiteral("타이머에 애니메이션 효과 적용"));
        QCOMPARE(notes.at(1)->textFormat(), Qt::PlainText);
    }

    // A screen reader meets each note as one text: no bullet of its own beside it.
    void notesReadWhole()
    {
        ReleaseNotesView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QStringList texts = accessibleOfRole(&view, QStringLiteral("StaticText"));
        QVERIFY2(!texts.contains(QStringLiteral("•")), qPrintable(texts.join(u'\n')));
        // The exact order interleaves each version title with its notes, newest version first.
        QCOMPARE(texts, (QStringList{"2.2.1", "신청 시작 10초 전부터 구역 창에 남은 시간이 표시됩니다.",
                                     "타이머에 애니메이션 효과 적용", "2.2.0",
                                     "도서관에서 쓸 수 있는 학생증의 바코드를 볼 수 있는 기능을 추가했습니다.",
                                     "주말에 아침 메뉴가 표시되는 시간을 연장했습니다.", "2.1.1",
                                     "업데이트 내역 페이지를 추가했습니다.", "신청 취소 기능을 추가했습니다.",
                                     "이제 알림 항목을 스와이프해 삭제할 수 있습니다."}));
    }
};

QTEST_MAIN(TestReleaseNotesView)
#include "TestReleaseNotesView.moc"
