#include "app/BuildConfigAlert.h"
#include "client/BuildConfig.h"
#include "support/IconButtonsStyle.h"
#include "support/PaintedText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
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
    // What happened, in one wording per case: the file is missing, it is not JSON, it was read and is not
    // one JSON object (mended, not installed), or it was read and a value of it was refused (the one named,
    // with the rule that refused it). The file is named
    // without the "bin/.." it was looked for through, in the text and in the details alike; each path
    // stands whole on a line of its own; "확인" is a button like the other alerts', without the
    // desktop's icon.
    void namesTheFileItLookedFor_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem"); // first in the informative text
        QTest::addColumn<QString>("advice");  // last in it; empty: how to install the file
        const QString mend = QStringLiteral("그 자리를 JSON 문법에 맞게 고친 뒤 앱을 다시 시작하세요. 마지막 값 뒤의 "
                                            "쉼표, 빠진 따옴표나 괄호가 흔한 원인입니다.");
        QTest::newRow("no file") << QByteArray() << "빌드 설정 파일이 없습니다." << QString() << QString();
        QTest::newRow("an object inside an array")
            << QByteArray("[ {\"serviceHost\": \"example.org\"} ]") << "빌드 설정 파일의 구조가 올바르지 않습니다."
            << "파일은 JSON으로 읽었지만, 맨 바깥이 하나의 JSON 객체({ … })가 아닙니다."
            << "파일 전체가 중괄호 { }로 감싼 하나의 객체가 되도록 고친 뒤 앱을 다시 시작하세요. 값들을 대괄호 [ ]로 "
               "한 번 더 감싼 것이 흔한 원인입니다.";
        QTest::newRow("comma after the last value")
            << QByteArray("{\n  \"serviceHost\": \"example.org\",\n}\n") << "빌드 설정 파일이 올바른 JSON 형식이 아닙니다."
            << "3번째 줄 1번째 글자에서 JSON 문법에 맞지 않는 곳이 있습니다." << mend;
        QTest::newRow("markup in the file's content")
            << QByteArray("<b>x</b>") << "빌드 설정 파일이 올바른 JSON 형식이 아닙니다."
            << "1번째 줄 1번째 글자에서 JSON 문법에 맞지 않는 곳이 있습니다." << mend;
        QTest::newRow("service host not a plain host")
            << QByteArray("{\"serviceHost\": \"https://example.org/\"}") << "빌드 설정 파일의 값이 올바르지 않습니다."
            << "\"serviceHost\" 값이 호스트 이름이 아닙니다.\n"
               "주소나 경로 없이 호스트 이름만(필요하면 \":포트\"를 붙여) 써야 합니다."
            << QString();
        QTest::newRow("service host naming the app's scheme")
            << QByteArray("{\"serviceHost\": \"zarnapp.example.org\"}") << "빌드 설정 파일의 값이 올바르지 않습니다."
            << "\"serviceHost\" 값에 \"zarnapp\"이 들어 있습니다.\n"
               "앱 자신의 링크(zarnapp://)로 오인되지 않도록 호스트 이름에는 \"zarnapp\"을 쓸 수 없습니다."
            << QString();
        QTest::newRow("value missing") << QByteArray("{\"serviceHost\": \"example.org\"}")
                                       << "빌드 설정 파일의 값이 올바르지 않습니다." << "\"docsHost\" 값이 없습니다."
                                       << QString();
        QTest::newRow("value not text")
            << QByteArray("{\"serviceHost\": 5}") << "빌드 설정 파일의 값이 올바르지 않습니다."
            << "\"serviceHost\" 값이 텍스트가 아닙니다." << QString();
    }
    void namesTheFileItLookedFor()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QFETCH(QString, advice);
        // As the installed program looks for it: beside the program, through "..", under a prefix long
        // enough to run past the width of a line of text.
        const QString prefix = m_dir.path() + "/opt/zarnapp-installed-under-a-rather-long-prefix-folder";
        QVERIFY(QDir(prefix).mkpath("share/zarnapp"));
        QVERIFY(QDir(prefix).mkpath("bin"));
        const QString file = prefix + "/share/zarnapp/build-config.json";
        QFile::remove(file);
        if (!content.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        const QString lookedFor = prefix + "/bin/../share/zarnapp/build-config.json";
        QString reason;
        BuildConfig::Refusal refusal;
        QVERIFY(!BuildConfig::loadFile(lookedFor, &reason, &refusal));

        // A desktop whose theme puts icons on dialog buttons, as GNOME's and KDE's do.
        QApplication::setStyle(new IconButtonsStyle);
        std::unique_ptr<QMessageBox> alert(
            BuildConfigAlert::make(lookedFor, refusal, nullptr, prefix + "/bin/../share/doc/zarnapp/README.md"));
        QCOMPARE(alert->windowTitle(), QStringLiteral("앱을 시작할 수 없습니다"));
        QCOMPARE(alert->text(), text);
        QCOMPARE(alert->informativeText(),
                 (problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n")) + QStringLiteral("파일 위치: ") +
                     file +
                     QStringLiteral("\n\n") +
                     (advice.isEmpty() ? QStringLiteral("서비스 주소와 인증 정보가 담긴 이 파일을 앱과 함께 설치해야 합니다.\n"
                                                        "설치 방법은 소스 코드와 함께 있는 README.md 파일의 \"설치\" 절을 "
                                                        "참고하세요.")
                                       : advice));
        // The loader's own line, naming the file as the text does.
        QVERIFY2(alert->detailedText().startsWith(QStringLiteral("zarnapp: build configuration ") + file + ": "),
                 qPrintable(alert->detailedText()));
        QVERIFY(!alert->detailedText().contains(QStringLiteral("/..")));
        // Shown as written, whatever the path holds, and the path in one piece.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        alert->show();
        QVERIFY(QTest::qWaitForWindowExposed(alert.get()));
        // The path is drawn on the line of its label, in one piece (a script change may split the run).
        QList<QRectF> pathLine;
        for (const PaintedText::Run &run : PaintedText::of(alert.get())) {
            if (run.text.contains(QStringLiteral("파일 위치")) || run.text.contains(QStringLiteral("build-config.json")))
                pathLine << run.box;
        }
        QCOMPARE(pathLine.size(), 2);
        QVERIFY(qAbs(pathLine.first().center().y() - pathLine.last().center().y()) < pathLine.first().height() / 2);
        QStringList buttons;
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == QStringLiteral("확인")) {
                QVERIFY(button->icon().isNull());
                QCOMPARE(alert->defaultButton(), button);
            }
            if (alert->buttonRole(button) != QMessageBox::ActionRole || button->text() == QStringLiteral("확인"))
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
        std::unique_ptr<QMessageBox> alert(BuildConfigAlert::make(lookedFor, BuildConfig::Refusal{}, nullptr,
                                                                  m_dir.path() + "/bin/../share/doc/zarnapp/README.md"));
        QVERIFY2(alert->informativeText().endsWith(QStringLiteral("설치 방법은 이 파일의 \"설치\" 절을 참고하세요:\n") +
                                                   readme.fileName()),
                 qPrintable(alert->informativeText()));
    }
};

QTEST_MAIN(TestBuildConfigAlert)
#include "TestBuildConfigAlert.moc"
