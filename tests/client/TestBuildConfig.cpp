#include "client/BuildConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestBuildConfig : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QJsonObject valid() const
    {
        return QJsonObject{{"serviceHost", "service.example.org"}, {"docsHost", "docs.example.org"},
                           {"avatarHost", "avatar.example.org:8443"}, {"oauthClientId", "abc"},
                           {"oauthClientSecret", "def"}, {"realtimeKey", "key"}, {"realtimeCluster", "ap3"}};
    }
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
        QCOMPARE(c->appGroupId, QStringLiteral("Q7XK2M9LT4.com.zarn.zarnapp"));
        QVERIFY(c->realtimeHost.isEmpty());
        QVERIFY(c->extraCaCertificates.isEmpty());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        QTest::newRow("missing host") << "serviceHost" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty host") << "serviceHost" << QJsonValue("");
        QTest::newRow("path in host") << "serviceHost" << QJsonValue("example.org/evil");
        QTest::newRow("user in host") << "docsHost" << QJsonValue("user@example.org");
        QTest::newRow("query in host") << "avatarHost" << QJsonValue("example.org?x");
        QTest::newRow("fragment in host") << "serviceHost" << QJsonValue("example.org#x");
        QTest::newRow("blank in host") << "serviceHost" << QJsonValue("example .org");
        QTest::newRow("our scheme in host") << "serviceHost" << QJsonValue("zarnapp.example.org");
        QTest::newRow("bad realtime host") << "realtimeHost" << QJsonValue("a/b:1");
        QTest::newRow("host not text") << "serviceHost" << QJsonValue(5);
        QTest::newRow("missing secret") << "oauthClientSecret" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("group as path") << "appGroupId" << QJsonValue("../x");
        QTest::newRow("missing CA file") << "extraCaCertificates" << QJsonValue("nowhere.pem");
    }
    void refusedFiles()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = valid();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        QString error;
        QVERIFY(!BuildConfig::loadFile(write(o), &error));
        QVERIFY(error.contains(key));
        QVERIFY(!error.contains("def")); // never the secret
    }

    void missingFileIsRefused()
    {
        QString error;
        QVERIFY(!BuildConfig::loadFile(m_dir.filePath("absent.json"), &error));
        QVERIFY(!error.isEmpty());
    }

    void missingFileStopsTheProgram()
    {
        const QString program = qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + "/zarnapp";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARNAPP_BUILD_CONFIG", m_dir.filePath("absent.json"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("xdg"));
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.contains("absent.json"));
    }
};

QTEST_GUILESS_MAIN(TestBuildConfig)
#include "TestBuildConfig.moc"
