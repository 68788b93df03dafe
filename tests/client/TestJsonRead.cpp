/*
 * Tests the JSON reading helpers. parse accepts exactly one JSON value, bare scalars included, and
 * rejects empty, blank, HTML and multi-value bodies. Each per-type reader is checked against one
 * shared table of values and readings, and key paths and User::fromJson field conversions are
 * checked on top of them. Each `_data` slot fills a row table that QtTest feeds, row by row, to
 * the slot of the same name through QFETCH and QTEST.
 */
#include "client/JsonRead.h"
#include "client/User.h"

#include <QJsonDocument>
#include <QtTest>

// Reads `text` as one JSON value (a bare scalar too); "<missing>" gives an undefined value.
static QJsonValue value(const QString &text)
{
    // No JSON text parses to an undefined value, so this marker lets a row describe an absent
    // member.
    if (text == QStringLiteral("<missing>"))
        return QJsonValue(QJsonValue::Undefined);
    // Rows must hold parseable text, because the optional is unwrapped with value() and not
    // checked first.
    return JsonRead::parse(text.toUtf8()).value();
}

class TestJsonRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<QString>("kind");
        // The kind column names the expected QJsonValue type, looked up in the map inside parse().
        QTest::newRow("object") << QByteArray("{\"a\":1}") << true << "object";
        QTest::newRow("array") << QByteArray("[1,2]") << true << "array";
        QTest::newRow("bare number") << QByteArray("42") << true << "number";
        QTest::newRow("bare text") << QByteArray("\"ok\"") << true << "text";
        // Whitespace around a single value is still accepted.
        QTest::newRow("bare true") << QByteArray(" true\n") << true << "bool";
        QTest::newRow("bare null") << QByteArray("null") << true << "null";
        // Empty and whitespace-only bodies give no value at all, not a null value.
        QTest::newRow("empty") << QByteArray() << false << "";
        QTest::newRow("blank") << QByteArray(" \n") << false << "";
        QTest::newRow("html") << QByteArray("<html><body>500</body></html>") << false << "";
        // Two comma-separated values are refused, so parse takes one whole value and not a leading
        // one.
        QTest::newRow("two values") << QByteArray("1,2") << false << "";
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isJson);
        QFETCH(QString, kind);
        const auto json = JsonRead::parse(body);
        // Whether a value exists is the only check for failing rows; they carry an empty kind and
        // return before the lookup.
        QCOMPARE(json.has_value(), isJson);
        if (!json)
            return;
        // Maps each kind name to the type parse must produce; a JSON number is always a Double
        // here.
        const QMap<QString, QJsonValue::Type> kinds{{"object", QJsonValue::Object}, {"array", QJsonValue::Array},
                                                    {"number", QJsonValue::Double}, {"text", QJsonValue::String},
                                                    {"bool", QJsonValue::Bool},     {"null", QJsonValue::Null}};
        QCOMPARE(json->type(), kinds.value(kind));
    }

    // One row per JSON value, with what each reading makes of it.
    void readings_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("real");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<QString>("optText");    // "<none>" when absent
        QTest::addColumn<QString>("optInteger"); // "<none>" when absent
        QTest::addColumn<int>("listSize");

        // Non-numeric text reads as 0 and false; the optional integer is empty for every text row,
        // so it comes only from numbers and bools.
        QTest::newRow("text") << "\"abc\"" << "abc" << 0LL << 0.0 << false << "abc" << "<none>" << 0;
        QTest::newRow("numeric text") << "\"2\"" << "2" << 2LL << 2.0 << false << "2" << "<none>" << 0;
        // Decimal text is truncated toward zero for the integer reading: "1.5" gives 1 and "-2.7"
        // gives -2, while the real reading keeps the fraction.
        QTest::newRow("decimal text") << "\"1.5\"" << "1.5" << 1LL << 1.5 << false << "1.5" << "<none>" << 0;
        QTest::newRow("negative decimal text") << "\"-2.7\"" << "-2.7" << -2LL << -2.7 << false << "-2.7" << "<none>" << 0;
        // As text, "1", "YES" and "t" read true, while "2", "no" and "abc" read false, so only
        // certain words count as true.
        QTest::newRow("text 1") << "\"1\"" << "1" << 1LL << 1.0 << true << "1" << "<none>" << 0;
        QTest::newRow("text YES") << "\"YES\"" << "YES" << 0LL << 0.0 << true << "YES" << "<none>" << 0;
        QTest::newRow("text t") << "\"t\"" << "t" << 0LL << 0.0 << true << "t" << "<none>" << 0;
        QTest::newRow("text no") << "\"no\"" << "no" << 0LL << 0.0 << false << "no" << "<none>" << 0;
        // Any nonzero number reads true, and 0 reads false.
        QTest::newRow("integer") << "20231234" << "20231234" << 20231234LL << 20231234.0 << true << "<none>" << "20231234" << 0;
        QTest::newRow("zero") << "0" << "0" << 0LL << 0.0 << false << "<none>" << "0" << 0;
        // A real truncates toward zero for both integer readings: 12.5 gives 12 and -1.5 gives -1.
        QTest::newRow("real") << "12.5" << "12.5" << 12LL << 12.5 << true << "<none>" << "12" << 0;
        QTest::newRow("negative real") << "-1.5" << "-1.5" << -1LL << -1.5 << true << "<none>" << "-1" << 0;
        // 9007199254740993 is 2^53+1, so a double rounds it to ...992; the integer and text
        // readings must keep the exact digits, so they cannot pass through the real reading.
        QTest::newRow("big integer") << "9007199254740993" << "9007199254740993" << 9007199254740993LL
                                     << 9007199254740992.0 << true << "<none>" << "9007199254740993" << 0;
        // 1e30 is beyond qint64, so both integer readings give 0, while the text spells out a 1
        // followed by 30 zeros.
        QTest::newRow("beyond 64 bits") << "1e30" << "1" + QString(30, u'0') << 0LL << 1e30 << true << "<none>" << "0" << 0;
        // Bools read as 1 or 0 and as the words "true" or "false".
        QTest::newRow("true") << "true" << "true" << 1LL << 1.0 << true << "<none>" << "1" << 0;
        QTest::newRow("false") << "false" << "false" << 0LL << 0.0 << false << "<none>" << "0" << 0;
        // Null and an absent value read alike: empty text, zeros, false and no optionals.
        QTest::newRow("null") << "null" << "" << 0LL << 0.0 << false << "<none>" << "<none>" << 0;
        QTest::newRow("missing") << "<missing>" << "" << 0LL << 0.0 << false << "<none>" << "<none>" << 0;
        // Only an array gives a nonempty list; here its two elements are counted whatever their
        // types.
        QTest::newRow("list") << "[1,\"a\"]" << "" << 0LL << 0.0 << false << "<none>" << "<none>" << 2;
        QTest::newRow("object") << "{\"a\":1}" << "" << 0LL << 0.0 << false << "<none>" << "<none>" << 0;
    }
    void readings()
    {
        QFETCH(QString, json);
        const QJsonValue v = value(json);
        QTEST(JsonRead::text(v), "text");
        QTEST(JsonRead::integer(v), "integer");
        QTEST(JsonRead::real(v), "real");
        QTEST(JsonRead::boolean(v), "boolean");
        QTEST(JsonRead::optText(v).value_or(QStringLiteral("<none>")), "optText");
        const auto i = JsonRead::optInteger(v);
        QTEST(i ? QString::number(*i) : QStringLiteral("<none>"), "optInteger");
        QTEST(int(JsonRead::list(v).size()), "listSize");
        // optObject must be present exactly when the value is an object, for every row.
        QCOMPARE(JsonRead::optObject(v).has_value(), v.isObject());
    }

    // A number as text is written in decimal notation with the digits that read back as the number.
    void numberAsText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        // Text of a number is plain decimal with no exponent, at any magnitude.
        QTest::newRow("tiny") << "0.00001" << "0.00001";
        // An exponent in the JSON is expanded: 1e-7 becomes a point followed by six zeros and a 1.
        QTest::newRow("tiny, written with an exponent") << "1e-7" << "0.0000001";
        QTest::newRow("tiny negative") << "-2.5e-6" << "-0.0000025";
        QTest::newRow("huge") << "1e21" << "1000000000000000000000";
        QTest::newRow("huge, with digits") << "1.2345e22" << "12345000000000000000000";
        QTest::newRow("huge negative") << "-3e25" << "-30000000000000000000000000";
        // Whole values lose any fraction or exponent: 3.0 gives "3" and 2e3 gives "2000".
        QTest::newRow("whole, written with a fraction") << "3.0" << "3";
        QTest::newRow("whole negative") << "-42" << "-42";
        QTest::newRow("whole, written with an exponent") << "2e3" << "2000";
        // Negative zero is written without its sign.
        QTest::newRow("negative zero") << "-0.0" << "0";
        QTest::newRow("fractional") << "0.1" << "0.1";
        QTest::newRow("fractional negative") << "-123.456" << "-123.456";
        // The shortest digits that read back to the same double are kept, here seventeen
        // significant digits.
        QTest::newRow("fractional, seventeen digits") << "0.30000000000000004" << "0.30000000000000004";
    }
    void numberAsText()
    {
        QFETCH(QString, json);
        QTEST(JsonRead::text(value(json)), "text");
    }

    // at walks nested keys and gives an undefined value when a key is absent or meets a
    // non-object; none of these cases raise an error.
    void keyPaths()
    {
        const QJsonValue doc = value(QStringLiteral("{\"a\":{\"b\":{\"c\":7}},\"n\":3}"));
        QCOMPARE(JsonRead::integer(JsonRead::at(doc, {u"a", u"b", u"c"})), 7);
        QVERIFY(JsonRead::at(doc, {u"a", u"x"}).isUndefined());
        QVERIFY(JsonRead::at(doc, {u"n", u"c"}).isUndefined()); // key applied to a number
        // A key applied to an array also gives undefined, not an element.
        QVERIFY(JsonRead::at(value(QStringLiteral("[1]")), {u"a"}).isUndefined());
    }

    // Rows map JSON member names to User fields and show which reading each field uses. grade is
    // lenient ("2" gives 2, true gives 1, absent gives 0); unread_notifications and phone_number
    // are strict optionals that refuse the other type; _id and student_id turn numbers into text.
    void userReadings_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // "<none>" for an absent optional
        QTest::newRow("grade text") << R"({"grade":"2"})" << "grade" << "2";
        QTest::newRow("grade true") << R"({"grade":true})" << "grade" << "1";
        QTest::newRow("grade missing") << R"({})" << "grade" << "0";
        QTest::newRow("unread number") << R"({"unread_notifications":3})" << "unread" << "3";
        QTest::newRow("unread text") << R"({"unread_notifications":"3"})" << "unread" << "<none>";
        QTest::newRow("unread missing") << R"({})" << "unread" << "<none>";
        QTest::newRow("phone number") << R"({"phone_number":"010-1234-5678"})" << "phone" << "010-1234-5678";
        QTest::newRow("phone as number") << R"({"phone_number":1012345678})" << "phone" << "<none>";
        QTest::newRow("phone missing") << R"({})" << "phone" << "<none>";
        QTest::newRow("id number") << R"({"_id":42})" << "_id" << "42";
        // Penalty points accept both decimal text and a number.
        QTest::newRow("penalty text") << R"({"penalty_points":"1.5"})" << "penalty" << "1.5";
        QTest::newRow("penalty number") << R"({"penalty_points":12.5})" << "penalty" << "12.5";
        QTest::newRow("sex f") << R"({"sex":"f"})" << "sex" << "f";
        QTest::newRow("sex number") << R"({"sex":1})" << "sex" << "<none>";
        // class and class_num are read separately and joined with a slash only for comparison;
        // "17" as text still yields 17.
        QTest::newRow("class") << R"({"class":3,"class_num":"17"})" << "class" << "3/17";
        QTest::newRow("student id number") << R"({"student_id":20231})" << "studentId" << "20231";
        QTest::newRow("reserved seat") << R"({"reserved_seat":"a101"})" << "seat" << "a101";
    }
    void userReadings()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        const User u = User::fromJson(value(json));
        const QString none = QStringLiteral("<none>");
        QString actual;
        // Dispatches on the field column; a field name not listed here leaves actual empty.
        if (field == "grade")
            actual = QString::number(u.grade);
        else if (field == "unread")
            actual = u.unreadNotifications ? QString::number(*u.unreadNotifications) : none;
        else if (field == "phone")
            actual = u.phoneNumber.value_or(none);
        else if (field == "_id")
            actual = u._id;
        else if (field == "penalty")
            actual = QString::number(u.penaltyPoints);
        else if (field == "sex")
            actual = u.sex.value_or(none);
        else if (field == "class")
            actual = QString::number(u.cls) + u'/' + QString::number(u.classNum);
        else if (field == "studentId")
            actual = u.studentId;
        else if (field == "seat")
            actual = u.reservedSeat.value_or(none);
        QTEST(actual, "expected");
    }
};

// Runs the tests under a QCoreApplication with no GUI; the .moc include after it is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestJsonRead)
#include "TestJsonRead.moc"
