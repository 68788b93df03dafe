/*
 * Checks how a device model name is derived from raw product-name bytes and from two sources, a
 * firmware product-name file and a hostnamed query. modelNameFromBytes gets byte strings whose
 * expected text is a null QString when no name may come out. deviceModelName is run once against
 * the real machine and once with a temporary product-name file plus a counting lambda for the
 * hostnamed query. The second form is what lets every source and fallback order be checked on any
 * machine.
 */
#include "client/DeviceModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registers std::optional<QByteArray> with the meta-type system so it can be a QTest column in
// firmwareNameWinsThenHostnamed_data.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestDeviceModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelNameFromBytes_data();
    void modelNameFromBytes();
    void deviceModelName();
    void firmwareNameWinsThenHostnamed_data();
    void firmwareNameWinsThenHostnamed();
};

void TestDeviceModel::modelNameFromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // null = no value

    // The explicit length 8 keeps the trailing NUL in the bytes, because the plain char-pointer
    // constructor would stop at it.
    QTest::newRow("NUL-terminated") << QByteArray("Mac14,2\0", 8) << "Mac14,2";
    // With 13 bytes both NULs and "junk" are kept, and the expected text shows that everything
    // from the first NUL on is dropped.
    QTest::newRow("stops at the first NUL") << QByteArray("Mac14,2\0junk\0", 13) << "Mac14,2";
    // Product-name files end in a newline, and the expected text shows that it is trimmed away.
    QTest::newRow("sysfs newline") << QByteArray("ThinkPad X1 Carbon Gen 9\n") << "ThinkPad X1 Carbon Gen 9";
    QTest::newRow("UTF-8 kept") << QStringLiteral("노트북 Pro").toUtf8() << QStringLiteral("노트북 Pro");
    // 0xff and 0xfe never occur in UTF-8, so the whole value is rejected rather than decoded with
    // replacement characters.
    QTest::newRow("not UTF-8") << QByteArray("Model\xff\xfe") << QString();
    // 0xe2 0x82 opens a three-byte UTF-8 sequence whose last byte is missing; a partial character
    // also rejects the value.
    QTest::newRow("truncated UTF-8") << QByteArray("Model\xe2\x82") << QString();
    // UTF-8 validity is judged only on the bytes before the NUL, so the 0xff after it does not
    // reject "Model".
    QTest::newRow("invalid bytes after the NUL are ignored") << QByteArray("Model\0\xff", 7) << "Model";
    // Empty input, a lone NUL and blanks all give no value at all, never an empty string.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only NUL") << QByteArray("\0", 1) << QString();
    QTest::newRow("only blanks") << QByteArray(" \n") << QString();
}

void TestDeviceModel::modelNameFromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const std::optional<QString> name = ::modelNameFromBytes(bytes);
    // Presence is compared first, so a row expecting no name also fails when an empty string comes
    // back.
    QCOMPARE(name.has_value(), !expected.isNull());
    if (name)
        QCOMPARE(*name, expected);
}

// The machine decides whether there is a name at all; when there is one it must be a clean short text, and
// the firmware's product name wins when it can be read.
void TestDeviceModel::deviceModelName()
{
    // On the real machine either outcome is allowed; only the shape of a returned name is checked.
    const std::optional<QString> name = ::deviceModelName();
    if (name) {
        QVERIFY(!name->isEmpty());
        QCOMPARE(*name, name->trimmed());
        QVERIFY(!name->contains(QChar(0)));
    }

    // The cross-check runs only where the firmware file is readable and itself yields a name, and
    // elsewhere it is skipped.
    QFile dmi(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (dmi.open(QIODevice::ReadOnly)) {
        if (const std::optional<QString> firmware = ::modelNameFromBytes(dmi.readAll()))
            QCOMPARE(name, firmware);
    }
}

// Both sources, both ways, on every machine: a product-name file of the test's own and a stand-in for
// hostnamed's answer.
void TestDeviceModel::firmwareNameWinsThenHostnamed_data()
{
    QTest::addColumn<std::optional<QByteArray>>("dmi"); // none: no such file
    QTest::addColumn<QVariant>("hostnamed");            // invalid: nothing answers
    QTest::addColumn<QString>("expected");              // null = no name
    QTest::addColumn<bool>("asksHostnamed");

    const std::optional<QByteArray> noFile;
    const QVariant noAnswer;
    QTest::newRow("firmware name") << std::optional<QByteArray>("ThinkPad X1 Carbon Gen 9\n")
                                   << QVariant(QStringLiteral("Other")) << "ThinkPad X1 Carbon Gen 9" << false;
    QTest::newRow("firmware name up to its NUL") << std::optional<QByteArray>(QByteArray("Mac14,2\0x", 9))
                                                 << noAnswer << "Mac14,2" << false;
    // The surrounding blanks in the hostnamed answer are trimmed, giving "Model 7".
    QTest::newRow("no firmware file") << noFile << QVariant(QStringLiteral(" Model 7 ")) << "Model 7" << true;
    QTest::newRow("blank firmware name") << std::optional<QByteArray>(" \n") << QVariant(QStringLiteral("Model 7"))
                                         << "Model 7" << true;
    QTest::newRow("firmware name not UTF-8") << std::optional<QByteArray>("Model\xff")
                                             << QVariant(QStringLiteral("노트북 Pro")) << "노트북 Pro" << true;
    QTest::newRow("nothing answers") << noFile << noAnswer << QString() << true;
    // An answer that is not a string gives no name rather than the text "42".
    QTest::newRow("answer not a text") << noFile << QVariant(42) << QString() << true;
    QTest::newRow("blank answer") << noFile << QVariant(QStringLiteral("  ")) << QString() << true;
}

void TestDeviceModel::firmwareNameWinsThenHostnamed()
{
    QFETCH(std::optional<QByteArray>, dmi);
    QFETCH(QVariant, hostnamed);
    QFETCH(QString, expected);
    QFETCH(bool, asksHostnamed);

    // The directory and the file in it are removed when dir goes out of scope; rows without dmi
    // bytes leave the path absent.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_name"));
    if (dmi) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*dmi);
    }
    // asked counts calls of the hostnamed query, so a row can prove it was never made when the
    // firmware name was usable.
    int asked = 0;
    const std::optional<QString> name = ::deviceModelName(path, [&] {
        ++asked;
        return hostnamed;
    });
    // value_or alone cannot tell an empty name from none, hence the separate has_value comparison
    // that follows.
    QCOMPARE(name.value_or(QString()), expected);
    QCOMPARE(name.has_value(), !expected.isNull());
    QCOMPARE(asked, asksHostnamed ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestDeviceModel)
#include "TestDeviceModel.moc"
