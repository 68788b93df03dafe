#pragma once

#include <QString>
#include <optional>

// Values supplied with the build: hosts, OAuth client and realtime keys. Read once at start from a JSON
// file and never logged (two of them are secrets).
class BuildConfig {
public:
    QString serviceHost;
    QString docsHost;
    QString avatarHost;
    QString oauthClientId;
    QString oauthClientSecret;
    QString realtimeKey;
    QString realtimeCluster;
    QString realtimeHost; // optional "host:port" replacing the realtime relay's host
    QString appGroupId = QStringLiteral("Q7XK2M9LT4.com.zarn.zarnapp");
    QString extraCaCertificates; // optional PEM file trusted besides the system's certificates

    // Why a file was refused, for a window to say in the user's words.
    struct Refusal {
        enum class Kind {
            Unreadable, NotAnObject, Missing, NotText, NotAHost, Empty, NotAName, NoCaFile, NoFile, NotJson,
            OwnScheme
        };
        Kind kind = Kind::Unreadable;
        QString key; // the value refused; empty for a file refused as a whole
        // NotJson: where the reading stopped (from 1; the column in characters) and the reader's words.
        int atLine = 0;
        int atColumn = 0;
        QString jsonError;
        // The one line for the console, naming `path`.
        QString line(const QString &path) const;
    };

    // Parses and checks a configuration file. On failure returns nothing and sets *error to one line
    // and *refusal to why.
    static std::optional<BuildConfig> loadFile(const QString &path, QString *error, Refusal *refusal = nullptr);
    // The file named by ZARNAPP_BUILD_CONFIG, else share/zarnapp/build-config.json beside the program.
    static QString defaultPath();

    // The configuration of this process. install() is called once at start (tests call it directly).
    static void install(const BuildConfig &config);
    static const BuildConfig &current();
    static bool isInstalled();
};
