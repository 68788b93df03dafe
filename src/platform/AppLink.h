#pragma once

#include <QList>
#include <QString>
#include <optional>

// A link split into its parts without QUrl, which folds the host's case, refuses hosts such as "noti-"
// and cannot tell "?id" from "?id=". Nothing is resolved: ".." stays in the path as written.
//
//   scheme ":" [ "//" [userinfo "@"] host [":" port] ] path [ "?" query ] [ "#" fragment ]
//
// The host is kept exactly as written (no case folding, no decoding); path, query names and values and
// the fragment are percent-decoded as UTF-8 ("%zz" and other broken escapes stay as written; "+" stays
// "+").
struct AppLink {
    struct QueryItem {
        QString name;
        std::optional<QString> value; // absent for "?id", empty for "?id="
        bool operator==(const QueryItem &) const = default;
    };

    QString scheme;              // as written
    std::optional<QString> host; // absent without "//"; may be empty ("zarnapp:///meal")
    std::optional<int> port;
    QString userInfo;
    QString path;                 // decoded; empty when the link has none
    std::optional<QString> query; // still encoded; absent without "?"
    QList<QueryItem> queryItems;  // in order, empty pieces ("a&&b") skipped
    std::optional<QString> fragment;

    // Nothing for a text without a scheme (e.g. "/out?id"), with a broken port, or with a "[" host
    // that is never closed. Surrounding spaces and control characters and any tab or line break inside
    // are dropped first, as browsers do.
    static std::optional<AppLink> parse(const QString &text);

    // Schemes compare without case ("ZARNAPP" is "zarnapp"); hosts are the caller's business.
    QString normalizedScheme() const { return scheme.toLower(); }
    // The host followed by ":port" when the link names a port, e.g. "127.0.0.1:8443".
    QString hostAndPort() const;
    // The first item with that name (later ones are not looked at); nothing when there is none.
    std::optional<QueryItem> queryItem(const QString &name) const;

    // Percent-decoding as used for the parts above.
    static QString percentDecoded(QStringView text);

    // The text of a link for a terminal, escaped and cut as every outside text there is (ConsoleText).
    static QString forConsole(const QString &text);

    bool operator==(const AppLink &) const = default;
};
