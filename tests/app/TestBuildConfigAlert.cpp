#include "app/BuildConfigAlert.h"
#include "client/BuildConfig.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The window of a program started without a usable build configuration.
class TestBuildConfigAlert : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void namesTheFileItLookedFor_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("text");
        QTest::newRow("no file") << QByteArray() << "빌드 설정 파일이 없습니다.";
        QTest::newRow("not a configuration") << QByteArray("[1, 2]") << "빌드 설정 파일을 읽지 못했습니다.";
        QTest::newRow("markup in the file's content") << QByteArray("<b>x</b>") << "빌드 설정 파일을 읽지 못했습니다.";
    }
    void namesTheFileItLookedFor()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        // As the installed program looks for it: beside the program, through "..".
        QVERIFY(QDir(m_dir.path()).mkpath("share/zarnapp"));
        const QString file = m_dir.path() + "/share/zarnapp/build-config.json";
        QFile::remove(file);
        if (!content.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        const QString lookedFor = m_dir.path() + "/bin/../share/zarnapp/build-config.json";
        QString reason;
        QVERIFY(!BuildConfig::loadFile(lookedFor, &reason));

        std::unique_ptr<QMessageBox> alert(
            BuildConfigAlert::make(lookedFor, reason, nullptr, m_dir.path() + "/bin/../share/doc/zarnapp/README.md"));
        QCOMPARE(alert->windowTitle(), QStringLiteral("앱을 시작할 수 없습니다"));
        QCOMPARE(alert->text(), text);
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("찾은 파일: ") + file +
                     QStringLiteral("\n\n서비스 주소와 인증 정보가 담긴 이 파일을 앱과 함께 설치해야 합니다. "
                                    "설치 방법은 소스 코드와 함께 있는 README.md 파일의 \"설치\" 절을 참고하세요."));
        QCOMPARE(alert->detailedText(), reason);
        // Shown as written, whatever the path holds.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        for (QLabel *label : alert->findChildren<QLabel *>()) {
            if (label->text().contains(file))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QStringList buttons;
        for (QAbstractButton *button : alert->buttons()) {
            if (alert->buttonRole(button) != QMessageBox::ActionRole) // the details toggle
                buttons << button->text();
        }
        QCOMPARE(buttons, QStringList{"확인"});
    }

    // An installed program finds its README where `cmake --install` put it, and names that file.
    void pointsToTheInstalledReadme()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("share/doc/zarnapp"));
        QFile readme(m_dir.path() + "/share/doc/zarnapp/README.md");
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.write("# zarnapp\n");
        readme.close();
        const QString lookedFor = m_dir.path() + "/bin/../share/zarnapp/build-config.json";
        std::unique_ptr<QMessageBox> alert(BuildConfigAlert::make(
            lookedFor, QStringLiteral("missing"), nullptr, m_dir.path() + "/bin/../share/doc/zarnapp/README.md"));
        QVERIFY2(alert->informativeText().endsWith(QStringLiteral("설치 방법은 ") + readme.fileName() +
                                                   QStringLiteral(" 파일의 \"설치\" 절을 참고하세요.")),
                 qPrintable(alert->informativeText()));
    }
};

QTEST_MAIN(TestBuildConfigAlert)
#include "TestBuildConfigAlert.moc"
