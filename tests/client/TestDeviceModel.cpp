#include "client/DeviceModel.h"

#include <QFile>
#include <QTest>

class TestDeviceModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelNameFromBytes_data();
    void modelNameFromBytes();
    void deviceModelName();
};

void TestDeviceModel::modelNameFromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // null = no value

    QTest::newRow("NUL-terminated") << QByteArray("Mac14,2\0", 8) << "Mac14,2";
    QTest::newRow("stops at the first NUL") << QByteArray("Mac14,2\0junk\0", 13) << "Mac14,2";
    QTest::newRow("sysfs newline") << QByteArray("ThinkPad X1 Carbon Gen 9\n") << "ThinkPad X1 Carbon Gen 9";
    QTest::newRow("UTF-8 kept") << QStringLiteral("노트북 Pro").toUtf8() << QStringLiteral("노트북 Pro");
    QTest::newRow("not UTF-8") << QByteArray("Model\xff\xfe") << QString();
    QTest::newRow("truncated UTF-8") << QByteArray("Model\xe2\x82") << QString();
    QTest::newRow("invalid bytes after the NUL are ignored") << QByteArray("Model\0\xff", 7) << "Model";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only NUL") << QByteArray("\0", 1) << QString();
    QTest::newRow("only blanks") << QByteArray(" \n") << QString();
}

void TestDeviceModel::modelNameFromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const std::optional<QString> name = ::modelNameFromBytes(bytes);
    QCOMPARE(name.has_value(), !expected.isNull());
    if (name)
        QCOMPARE(*name, expected);
}

// The machine decides whether there is a name at all; when there is one it must be a clean short text, and
// the firmware's product name wins when it can be read.
void TestDeviceModel::deviceModelName()
{
    const std::optional<QString> name = ::deviceModelName();
    if (name) {
        QVERIFY(!name->isEmpty());
        QCOMPARE(*name, name->trimmed());
        QVERIFY(!name->contains(QChar(0)));
    }

    QFile dmi(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (dmi.open(QIODevice::ReadOnly)) {
        if (const std::optional<QString> firmware = ::modelNameFromBytes(dmi.readAll()))
            QCOMPARE(name, firmware);
    }
}

QTEST_GUILESS_MAIN(TestDeviceModel)
#include "TestDeviceModel.moc"
