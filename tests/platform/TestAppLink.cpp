/*
 * Checks that AppLink::parse splits link text into scheme, authority parts, path, raw query,
 * decoded query items and fragment, or yields no link, and checks the helpers normalizedScheme,
 * hostAndPort, queryItem and forConsole. Each *_data slot declares columns and adds rows, and the
 * slot of the same name without the suffix fetches one row and compares. Expected links are
 * written with designated initializers, so every field left out must come back at its default.
 * Both sides are turned into one line by describe before the direct comparison, so a failure
 * prints the parts side by side.
 */
#include "platform/AppLink.h"

#include <QtTest>

using Item = AppLink::QueryItem;

// QTest columns and QFETCH can only carry types registered with the meta-type system, hence these
// declarations for the optional types.
Q_DECLARE_METATYPE(std::optional<AppLink>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString shown(const std::optional<QString> &text)
{
    // Angle brackets let an empty string show as "<>", unlike a missing value shown as "(none)",
    // so a row with query "" and one with no query print differently.
    return text ? u'<' + *text + u'>' : QStringLiteral("(none)");
}

// Every part on one line, so a failing row shows exactly which part differs.
QString describe(const std::optional<AppLink> &link)
{
    if (!link)
        return QStringLiteral("(no link)");
    QStringList items;
    // A query item whose value is absent prints as name=(none); for example "?id" gives
    // "<id>=(none)" while "?id=" gives "<id>=<>".
    for (const Item &item : link->queryItems)
        items.append(shown(item.name) + u'=' + shown(item.value));
    return QStringLiteral("scheme %1 | host %2 | port %3 | user %4 | path %5 | query %6 | items [%7] | fragment %8")
        .arg(shown(link->scheme), shown(link->host),
             link->port ? QString::number(*link->port) : QStringLiteral("(none)"), shown(link->userInfo),
             shown(link->path), shown(link->query), items.join(u", "), shown(link->fragment));
}

// Only scheme, host and path are set, so rows built with this helper also assert that port, user
// info, query, items and fragment come back absent.
std::optional<AppLink> app(QString host, QString path)
{
    return AppLink {.scheme = QStringLiteral("zarnapp"), .host = host, .path = path};
}

std::optional<AppLink> out(QString query, QList<Item> items)
{
    return AppLink {.scheme = QStringLiteral("zarnapp"),
                    .host = QStringLiteral("open"),
                    .path = QStringLiteral("/out"),
                    .query = query,
                    .queryItems = items};
}

} // namespace

class TestAppLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<AppLink>>("expected");

        QTest::newRow("open page") << "zarnapp://open/penalty" << app("open", "/penalty");
        QTest::newRow("case kept") << "ZARNAPP://OPEN/Meal"
                                   << std::optional(AppLink {.scheme = "ZARNAPP", .host = "OPEN", .path = "/Meal"});
        QTest::newRow("noti host") << "zarnapp://noti-123/meal" << app("noti-123", "/meal");
        QTest::newRow("noti without id") << "zarnapp://noti-/meal" << app("noti-", "/meal");
        // The host is kept as written with its escapes, while the path is decoded (compare the
        // Korean path rows below).
        QTest::newRow("host not decoded") << "zarnapp://noti-%34%32/meal" << app("noti-%34%32", "/meal");
        // With nothing after the host, the path is empty rather than "/".
        QTest::newRow("no path") << "zarnapp://logout" << app("logout", "");
        QTest::newRow("root path") << "zarnapp://open/" << app("open", "/");
        QTest::newRow("empty host") << "zarnapp:///meal" << app("", "/meal");
        QTest::newRow("no authority") << "zarnapp:meal"
                                      << std::optional(AppLink {.scheme = "zarnapp", .path = "meal"});
        QTest::newRow("scheme only") << "zarnapp:" << std::optional(AppLink {.scheme = "zarnapp"});

        QTest::newRow("web link") << "https://service.example/out?id=abc"
                                  << std::optional(AppLink {.scheme = "https",
                                                            .host = "service.example",
                                                            .path = "/out",
                                                            .query = "id=abc",
                                                            .queryItems = {{"id", "abc"}}});
        QTest::newRow("port") << "http://127.0.0.1:8443/dorm"
                              << std::optional(
                                     AppLink {.scheme = "http", .host = "127.0.0.1", .port = 8443, .path = "/dorm"});
        // A colon with no digits after it gives no port rather than a failed parse, unlike letters
        // in the port further down.
        QTest::newRow("empty port") << "http://service.example:/dorm"
                                    << std::optional(AppLink {.scheme = "http", .host = "service.example", .path = "/dorm"});
        // The brackets of an IPv6 address stay part of the host.
        QTest::newRow("ipv6 and port") << "https://[::1]:8443/x"
                                       << std::optional(
                                              AppLink {.scheme = "https", .host = "[::1]", .port = 8443, .path = "/x"});
        QTest::newRow("user info") << "https://me:pw@service.example/x"
                                   << std::optional(AppLink {
                                          .scheme = "https", .host = "service.example", .userInfo = "me:pw", .path = "/x"});

        // A name with no "=" has no value, while "id=" has an empty one; the two must stay apart.
        QTest::newRow("id without value") << "zarnapp://open/out?id" << out("id", {{"id", std::nullopt}});
        QTest::newRow("id with empty value") << "zarnapp://open/out?id=" << out("id=", {{"id", ""}});
        QTest::newRow("id with value") << "zarnapp://open/out?id=x" << out("id=x", {{"id", "x"}});
        QTest::newRow("items in order") << "zarnapp://open/out?x=1&id=9&id=7"
                                        << out("x=1&id=9&id=7", {{"x", "1"}, {"id", "9"}, {"id", "7"}});
        // A bare "?" gives an empty query that is present, whereas a link without "?" has no query
        // at all.
        QTest::newRow("empty query") << "zarnapp://open/out?" << out("", {});
        // Empty pieces between "&" signs are dropped from the items, but the raw query keeps them.
        QTest::newRow("empty pieces skipped") << "zarnapp://open/out?&a&&b=&" << out("&a&&b=&", {{"a", std::nullopt}, {"b", ""}});
        QTest::newRow("only the first = splits") << "zarnapp://open/out?id=a=b" << out("id=a=b", {{"id", "a=b"}});
        // Names are decoded as well as values ("i%64" becomes "id"), and "+" stays a plus sign
        // rather than becoming a space.
        QTest::newRow("encoded query") << "zarnapp://open/out?i%64=a%20b%26c%3D+d"
                                       << out("i%64=a%20b%26c%3D+d", {{"id", "a b&c=+d"}});
        QTest::newRow("korean value") << "zarnapp://open/out?id=%EC%99%B8%EC%B6%9C" << out("id=%EC%99%B8%EC%B6%9C", {{"id", "외출"}});
        QTest::newRow("dot-dot id") << "zarnapp://open/out?id=.." << out("id=..", {{"id", ".."}});

        QTest::newRow("encoded korean path") << "zarnapp://open/%EA%B8%89%EC%8B%9D" << app("open", "/급식");
        QTest::newRow("raw korean path") << "zarnapp://open/급식" << app("open", "/급식");
        QTest::newRow("encoded slash and space") << "zarnapp://open/a%2Fb%20c" << app("open", "/a/b c");
        // Escapes that are not two hex digits are left in the path as written.
        QTest::newRow("broken escapes kept") << "zarnapp://open/100%zz%4" << app("open", "/100%zz%4");
        // A byte that is not valid UTF-8 decodes to the replacement character U+FFFD.
        QTest::newRow("invalid utf-8") << "zarnapp://open/%FF" << app("open", QStringLiteral("/\uFFFD"));
        // Dot segments are neither resolved nor rejected; the path is kept as given.
        QTest::newRow("dot-dot not resolved") << "zarnapp://open/../meal" << app("open", "/../meal");
        QTest::newRow("encoded dot-dot") << "zarnapp://open/%2e%2E" << app("open", "/..");
        QTest::newRow("trailing slash kept") << "zarnapp://open/meal/" << app("open", "/meal/");

        QTest::newRow("fragment") << "zarnapp://open/meal?id=1#%ED%95%9C"
                                  << std::optional(AppLink {.scheme = "zarnapp",
                                                            .host = "open",
                                                            .path = "/meal",
                                                            .query = "id=1",
                                                            .queryItems = {{"id", "1"}},
                                                            .fragment = "한"});
        QTest::newRow("question mark in fragment") << "zarnapp://open/meal#a?b"
                                                   << std::optional(AppLink {
                                                          .scheme = "zarnapp", .host = "open", .path = "/meal", .fragment = "a?b"});
        // Surrounding whitespace is trimmed and the line break inside the path is removed, giving
        // "/meal".
        QTest::newRow("surrounding space, inner line break") << "  zarnapp://open/me\nal\t\n"
                                                             << app("open", "/meal");

        QTest::newRow("path without scheme") << "/out?id" << std::optional<AppLink>();
        QTest::newRow("empty") << "" << std::optional<AppLink>();
        QTest::newRow("host without scheme") << "open/meal" << std::optional<AppLink>();
        QTest::newRow("empty scheme") << "://open/meal" << std::optional<AppLink>();
        QTest::newRow("scheme starting with digit") << "1zarnapp://open" << std::optional<AppLink>();
        QTest::newRow("space in scheme") << "zarn app://open" << std::optional<AppLink>();
        QTest::newRow("letters in port") << "zarnapp://open:abc/meal" << std::optional<AppLink>();
        // 65536 is one past the largest value a 16-bit port can hold, so the whole link is
        // refused.
        QTest::newRow("port too large") << "https://service.example:65536/" << std::optional<AppLink>();
        QTest::newRow("unclosed ipv6") << "https://[::1/x" << std::optional<AppLink>();
    }

    void splitsLinks()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<AppLink>, expected);
        const std::optional<AppLink> actual = AppLink::parse(text);
        // Comparing the one-line descriptions first makes a failure name the differing part; the
        // direct comparison then catches anything the description leaves out.
        QCOMPARE(describe(actual), describe(expected));
        QCOMPARE(actual, expected);
    }

    void comparesSchemesWithoutCase()
    {
        // normalizedScheme lowercases for comparison, while the scheme field keeps the case as
        // written.
        QCOMPARE(AppLink::parse("ZarnApp://open/meal")->normalizedScheme(), QStringLiteral("zarnapp"));
        QCOMPARE(AppLink::parse("ZarnApp://open/meal")->scheme, QStringLiteral("ZarnApp"));
    }

    void joinsHostAndPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hostAndPort");
        QTest::newRow("no port") << "https://service.example/dorm" << "service.example";
        QTest::newRow("port") << "https://127.0.0.1:8443/dorm" << "127.0.0.1:8443";
        QTest::newRow("ipv6") << "https://[::1]:443/" << "[::1]:443";
        // A link without an authority yields an empty string here.
        QTest::newRow("no authority") << "zarnapp:meal" << "";
    }

    void joinsHostAndPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, hostAndPort);
        QCOMPARE(AppLink::parse(text)->hostAndPort(), hostAndPort);
    }

    void findsTheFirstQueryItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<bool>("present");
        // queryItem returns the first item with the exact name, and "present" tells a missing item
        // apart from an item that has no value.
        QTest::newRow("first wins") << "zarnapp://open/out?x=1&id=9&id=7" << std::optional<QString>("9") << true;
        QTest::newRow("first has no value") << "zarnapp://open/out?id&id=7" << std::optional<QString>() << true;
        QTest::newRow("empty value") << "zarnapp://open/out?id=" << std::optional<QString>("") << true;
        // Matching is case-sensitive and whole-name, so neither "ID" nor "idx" counts as "id".
        QTest::newRow("names are exact") << "zarnapp://open/out?ID=1&idx=2" << std::optional<QString>() << false;
        QTest::newRow("no query") << "zarnapp://open/out" << std::optional<QString>() << false;
    }

    void findsTheFirstQueryItem()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, value);
        QFETCH(bool, present);
        const std::optional<Item> item = AppLink::parse(text)->queryItem(QStringLiteral("id"));
        QCOMPARE(item.has_value(), present);
        // The value is compared only when an item was found.
        if (item)
            QCOMPARE(item->value, value);
    }

    // A link printed to a terminal can neither start a line of its own nor send escape sequences.
    void printsForTheConsole_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("printed");
        // Printable non-ASCII text such as Korean passes through unchanged.
        QTest::newRow("plain") << "zarnapp://open/급식?id=1" << "zarnapp://open/급식?id=1";
        QTest::newRow("line feed") << "zarnapp://open/meal\nzarnapp: fake line" << "zarnapp://open/meal\\x0azarnapp: fake line";
        QTest::newRow("escape sequence") << "zarnapp://open/\x1b[2Jmeal" << "zarnapp://open/\\x1b[2Jmeal";
        // Control characters become \x and two lowercase hex digits, e.g. a carriage return
        // becomes \x0d and DEL becomes \x7f.
        QTest::newRow("CR, tab, DEL") << "a\rb\tc\x7f" << "a\\x0db\\x09c\\x7f";
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) + "b" << "a\\x85b";
        QTest::newRow("direction override") << QString("a") + QChar(0x202e) + "b" << "a\\u202eb";
    }
    void printsForTheConsole()
    {
        QFETCH(QString, link);
        QTEST(AppLink::forConsole(link), "printed");
    }
};

// Runs the tests under a QCoreApplication; the moc include supplies the slot metadata for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestAppLink)
#include "TestAppLink.moc"
