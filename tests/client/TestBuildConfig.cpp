/*
 * Checks BuildConfig::loadFile, which reads a JSON build configuration file and gives either its
 * values or nothing. On failure it fills an error text and, when asked, a Refusal telling the kind
 * of failure and, for broken JSON, where reading stopped. valid() is the baseline every refusal
 * row starts from: a row removes or replaces one key, write() puts the result in the same
 * temporary file, and the expected error names the file and the rule broken. The last test starts
 * the built program with a missing configuration and reads what it writes to stderr while its
 * window stays open.
 */
#include "client/BuildConfig.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestBuildConfig : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every required key with a usable value; the secret "def" is also what refusedFiles searches
    // the error text for.
    QJsonObject valid() const
    {
        return QJsonObject{{"serviceHost", "service.example.org"}, {"docsHost", "docs.example.org"},
                           {"avatarHost", "avatar.example.org:8443"}, {"oauthClientId", "abc"},
                           {"oauthClientSecret", "def"}, {"realtimeKey", "key"}, {"realtimeCluster", "ap3"}};
    }
    // Always the same path, truncated on open, so each row overwrites the previous row's file.
    QString write(const QJsonObject &o) const
    {
        const QString path = m_dir.filePath("build-config.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(o).toJson());
        return path;
    }

private Q_SLOTS:
    void validFileGivesEveryValue()
    {
        QString error;
        const auto c = BuildConfig::loadFile(write(valid()), &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->serviceHost, QStringLiteral("service.example.org"));
        QCOMPARE(c->avatarHost, QStringLiteral("avatar.example.org:8443"));
        // appGroupId is absent from valid(), so this is the value loadFile gives when the file
        // names none; realtimeHost and extraCaCertificates likewise stay empty when absent.
        QCOMPARE(c->appGroupId, QStringLiteral("Q7XK2M9LT4.com.zarn.zarnapp"));
        QVERIFY(c->realtimeHost.isEmpty());
        QVERIFY(c->extraCaCertificates.isEmpty());
    }

    // Each refusal names the value and the rule that refused it.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        QTest::addColumn<QString>("why");
        // Builds the shared message for a host carrying anything beyond a host name and an
        // optional port, such as a path, a user, a query, a fragment or a blank.
        const auto notAHost = [](const char *key) {
            return QStringLiteral("\"%1\" is not a plain host (optionally with :port)").arg(QLatin1String(key));
        };
        QTest::newRow("missing host") << "serviceHost" << QJsonValue(QJsonValue::Undefined)
                                      << "\"serviceHost\" is missing";
        QTest::newRow("empty host") << "serviceHost" << QJsonValue("") << notAHost("serviceHost");
        QTest::newRow("path in host") << "serviceHost" << QJsonValue("example.org/evil") << notAHost("serviceHost");
        QTest::newRow("user in host") << "docsHost" << QJsonValue("user@example.org") << notAHost("docsHost");
        QTest::newRow("query in host") << "avatarHost" << QJsonValue("example.org?x") << notAHost("avatarHost");
        QTest::newRow("fragment in host") << "serviceHost" << QJsonValue("example.org#x") << notAHost("serviceHost");
        QTest::newRow("blank in host") << "serviceHost" << QJsonValue("example .org") << notAHost("serviceHost");
        // A host containing the app's link scheme name is refused even though it is otherwise a
        // plain host.
        QTest::newRow("our scheme in host") << "serviceHost" << QJsonValue("zarnapp.example.org")
                                            << "\"serviceHost\" must not contain \"zarnapp\", the app's own link scheme";
        QTest::newRow("bad realtime host") << "realtimeHost" << QJsonValue("a/b:1") << notAHost("realtimeHost");
        QTest::newRow("host not text") << "serviceHost" << QJsonValue(5) << "\"serviceHost\" must be a text";
        QTest::newRow("missing secret") << "oauthClientSecret" << QJsonValue(QJsonValue::Undefined)
                                        << "\"oauthClientSecret\" is missing";
        QTest::newRow("group as path") << "appGroupId" << QJsonValue("../x") << "\"appGroupId\" is not a plain name";
        QTest::newRow("missing CA file") << "extraCaCertificates" << QJsonValue("nowhere.pem")
                                         << "\"extraCaCertificates\" names no readable file";
    }
    void refusedFiles()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, why);
        // An undefined value removes the key and any other value replaces it, so each row breaks
        // exactly one rule.
        QJsonObject o = valid();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        QString error;
        const QString path = write(o);
        QVERIFY(!BuildConfig::loadFile(path, &error));
        // Every message has the same prefix with the file's path, and the secret from valid() must
        // never be echoed, whichever key was refused.
        QCOMPARE(error, "zarnapp: build configuration " + path + ": " + why);
        QVERIFY(!error.contains("def")); // never the secret
    }

    void missingFileIsRefused()
    {
        QString error;
        BuildConfig::Refusal refusal;
        // The Refusal is an optional third argument; here it tells a missing file apart from a
        // file that exists but is refused.
        QVERIFY(!BuildConfig::loadFile(m_dir.filePath("absent.json"), &error, &refusal));
        QCOMPARE(refusal.kind, BuildConfig::Refusal::Kind::NoFile);
        QCOMPARE(error, "zarnapp: build configuration " + m_dir.filePath("absent.json") + ": does not exist");
    }

    // A file that is not JSON says so, and where the reading stopped, as an editor counts lines and
    // characters.
    void notJsonSaysWhere_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("comma after the last value")
            << QByteArray("{\n  \"serviceHost\": \"a.example.org\",\n  \"docsHost\": \"b.example.org\",\n}\n") << 4 << 1;
        // Counted in characters, not bytes, on the error's own line.
        QTest::newRow("after Korean text") << QByteArray("{\"이름\": \"값\",\n \"이름\": tru}") << 2 << 8;
        QTest::newRow("empty file") << QByteArray() << 1 << 1;
    }
    // In the Korean row the second line reads ` "이름": tru}`, and its 't' is the 8th character but
    // the 12th UTF-8 byte, since each Hangul syllable takes three bytes; the expected 8 proves
    // columns count characters.
    void notJsonSaysWhere()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(int, column);
        const QString path = m_dir.filePath("broken.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QString error;
        BuildConfig::Refusal refusal;
        QVERIFY(!BuildConfig::loadFile(path, &error, &refusal));
        QCOMPARE(refusal.kind, BuildConfig::Refusal::Kind::NotJson);
        QCOMPARE(refusal.atLine, line);
        QCOMPARE(refusal.atColumn, column);
        QVERIFY(!refusal.jsonError.isEmpty());
        // The message carries the parser's own error text, then the line and column counted as
        // above.
        QCOMPARE(error, QStringLiteral("zarnapp: build configuration %1: is not valid JSON: %2 at line %3, column %4")
                            .arg(path, refusal.jsonError).arg(line).arg(column));
    }

    // The program says so on stderr, once, and in a window that stays until the student closes it (the
    // window's text is TestBuildConfigAlert's): started from the desktop's menu, nobody reads stderr.
    void missingFileIsReportedAndShown()
    {
        // ZARNAPP_TEST_BINARY_DIR must name the directory holding the built program.
        const QString program = qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + "/zarnapp";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at a configuration that does not exist and keeps its config and
        // runtime directories inside the temporary directory; the offscreen platform lets the
        // window open with no display.
        env.insert("ZARNAPP_BUILD_CONFIG", m_dir.filePath("absent.json"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("xdg"));
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted(10000));
        QString err;
        QDeadlineTimer deadline(20000);
        // Reads stderr in 100 ms slices until the refusal line has arrived, the program has ended
        // or 20 seconds have passed, since the output can arrive in several pieces.
        while (!err.contains(QStringLiteral(": does not exist\n")) && p.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        // The window's words, then its details' one line.
        const QString shown = QFileInfo(m_dir.filePath("absent.json")).absoluteFilePath();
        // The window's text is written to stderr first, before the English error line that follows
        // as its indented detail.
        QVERIFY2(err.startsWith(QStringLiteral("zarnapp: 빌드 설정 파일이 없습니다.\n  파일 위치: ") + shown + u'\n'),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("\n  서비스 주소와 인증 정보가 담긴 이 파일을 앱과 함께 설치해야 합니다.\n")),
                 qPrintable(err));
        // Only lines naming the build configuration are kept, so the comparison proves the English
        // error was written exactly once.
        QStringList lines;
        for (const QString &line : err.split(u'\n')) {
            if (line.contains("build configuration"))
                lines << line;
        }
        QCOMPARE(lines, QStringList{"  zarnapp: build configuration " + shown + ": does not exist"});
        // The line is written just before the window opens; the program then waits for it.
        QCOMPARE(p.state(), QProcess::Running);
        // Nothing closes the window here, so the program is killed rather than left waiting.
        p.kill();
        p.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestBuildConfig)
#include "TestBuildConfig.moc"
