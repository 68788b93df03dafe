/*
 * Reads the build configuration file, checks each value and keeps one accepted configuration for
 * the whole process. loadFile opens and parses the JSON, then walks a fixed table of fields and
 * stops at the first refusal. It reports that refusal both as a Refusal and as the console line
 * built by Refusal::line. install stores the result in a function-local static that isInstalled
 * and current read, and current stops the process if it is called before install.
 */
#include "client/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>

namespace {
// A function-local static exists on first use whatever the order of static initialisation; it
// stays empty until install.
std::optional<BuildConfig> &installed()
{
    static std::optional<BuildConfig> config;
    return config;
}
// Where the JSON reader stopped, as an editor counts: Qt's offset lies just past the byte it could not take.
void placeInText(const QByteArray &bytes, int offset, BuildConfig::Refusal *refusal)
{
    // offset - 1 points at the refused byte, clamped to the text. Example: bytes "{\n  x" with
    // offset 5 give at 4 and before "{\n  ", so lineStart is 2, the line is 2 and the column is 3,
    // where the x stands.
    const qsizetype at = qBound<qsizetype>(0, qsizetype(offset) - 1, bytes.size());
    const QByteArray before = bytes.left(at);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    refusal->atLine = int(before.count('\n')) + 1;
    // The column counts UTF-16 units of the decoded line, so a multi-byte UTF-8 character counts
    // once.
    refusal->atColumn = int(QString::fromUtf8(before.mid(lineStart)).size()) + 1;
}

// A host alone, optionally with ":port": no address, path, user or blank.
bool isPlainHost(const QString &host)
{
    // Empty text is refused here, and the space check below refuses blanks, so a host field can
    // never be blank.
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c == u'/' || c == u'@' || c == u'?' || c == u'#' || c == u'\\')
            return false;
    }
    return true;
}

// A host naming our own URL scheme would let service links pose as in-app links.
bool namesOwnScheme(const QString &host) { return host.contains(QStringLiteral("zarnapp"), Qt::CaseInsensitive); }

} // namespace

QString BuildConfig::Refusal::line(const QString &path) const
{
    QString why;
    switch (kind) {
    case Kind::NoFile: why = QStringLiteral("does not exist"); break;
    case Kind::Unreadable: why = QStringLiteral("cannot be read"); break;
    case Kind::NotJson:
        why = QStringLiteral("is not valid JSON: %1 at line %2, column %3")
                  .arg(jsonError)
                  .arg(atLine)
                  .arg(atColumn);
        break;
    case Kind::NotAnObject: why = QStringLiteral("is not a JSON object"); break;
    case Kind::Missing: why = QStringLiteral("\"%1\" is missing").arg(key); break;
    case Kind::NotText: why = QStringLiteral("\"%1\" must be a text").arg(key); break;
    case Kind::NotAHost: why = QStringLiteral("\"%1\" is not a plain host (optionally with :port)").arg(key); break;
    case Kind::OwnScheme:
        why = QStringLiteral("\"%1\" must not contain \"zarnapp\", the app's own link scheme").arg(key);
        break;
    case Kind::Empty: why = QStringLiteral("\"%1\" is empty").arg(key); break;
    case Kind::NotAName: why = QStringLiteral("\"%1\" is not a plain name").arg(key); break;
    case Kind::NoCaFile: why = QStringLiteral("\"%1\" names no readable file").arg(key); break;
    }
    // The two-argument arg fills both markers in one pass, so a "%1" inside the path is not
    // replaced again by the reason.
    return QStringLiteral("zarnapp: build configuration %1: %2").arg(path, why);
}

std::optional<BuildConfig> BuildConfig::loadFile(const QString &path, QString *error, Refusal *refusal)
{
    using Kind = Refusal::Kind;
    // refuse fills whichever of error and refusal the caller passed (either may be null) and
    // always returns nothing, so each failing branch is one return.
    auto refuse = [&](const Refusal &why) -> std::optional<BuildConfig> {
        if (error)
            *error = why.line(path);
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    auto fail = [&](Kind kind, const QString &key = QString()) { return refuse(Refusal{kind, key}); };
    QFile file(path);
    // The file's existence decides the refusal: a file that is there but cannot be opened is
    // Unreadable rather than NoFile.
    if (!file.open(QIODevice::ReadOnly))
        return fail(QFileInfo::exists(path) ? Kind::Unreadable : Kind::NoFile);
    const QByteArray bytes = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Refusal why{Kind::NotJson};
        why.jsonError = parseError.errorString();
        placeInText(bytes, parseError.offset, &why);
        return refuse(why);
    }
    if (!doc.isObject())
        return fail(Kind::NotAnObject);
    const QJsonObject o = doc.object();

    BuildConfig c;
    struct Field {
        const char *key;
        QString *target;
        bool required;
        bool host;
    };
    // The checks run in table order, so with several bad values the first one listed is reported.
    // An optional field that is left out or null keeps the member's initial value.
    const Field fields[] = {
        {"serviceHost", &c.serviceHost, true, true},
        {"docsHost", &c.docsHost, true, true},
        {"avatarHost", &c.avatarHost, true, true},
        {"oauthClientId", &c.oauthClientId, true, false},
        {"oauthClientSecret", &c.oauthClientSecret, true, false},
        {"realtimeKey", &c.realtimeKey, true, false},
        {"realtimeCluster", &c.realtimeCluster, true, false},
        {"realtimeHost", &c.realtimeHost, false, true},
        {"appGroupId", &c.appGroupId, false, false},
        {"extraCaCertificates", &c.extraCaCertificates, false, false},
    };
    for (const Field &f : fields) {
        const QString key = QString::fromLatin1(f.key);
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            if (f.required)
                return fail(Kind::Missing, key);
            continue;
        }
        if (!v.isString())
            return fail(Kind::NotText, key);
        const QString text = v.toString();
        if (f.host && !isPlainHost(text))
            return fail(Kind::NotAHost, key);
        if (f.host && namesOwnScheme(text))
            return fail(Kind::OwnScheme, key);
        // Only required non-host values must be non-blank. An optional one such as
        // extraCaCertificates may be empty text, which below counts as not given.
        if (!f.host && f.required && text.trimmed().isEmpty())
            return fail(Kind::Empty, key);
        *f.target = text;
    }
    // The app group id names a file in the configuration folder.
    if (c.appGroupId.isEmpty() || c.appGroupId.contains(u'/') || c.appGroupId == QStringLiteral(".") ||
        c.appGroupId == QStringLiteral(".."))
        return fail(Kind::NotAName, QStringLiteral("appGroupId"));
    // A relative name is resolved against the configuration file's folder, not the working
    // directory, and is stored as an absolute path.
    if (!c.extraCaCertificates.isEmpty()) {
        QFileInfo pem(QFileInfo(path).dir(), c.extraCaCertificates);
        if (!pem.isReadable())
            return fail(Kind::NoCaFile, QStringLiteral("extraCaCertificates"));
        c.extraCaCertificates = pem.absoluteFilePath();
    }
    return c;
}

QString BuildConfig::defaultPath()
{
    // The environment variable wins only when it is set and non-empty; an empty one falls through
    // to the path beside the program.
    const QString fromEnv = qEnvironmentVariable("ZARNAPP_BUILD_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString appDir = QCoreApplication::applicationDirPath();
    // Written without "bin/..": the path is shown to the student.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/zarnapp/build-config.json"));
}

void BuildConfig::install(const BuildConfig &config) { installed() = config; }

bool BuildConfig::isInstalled() { return installed().has_value(); }

const BuildConfig &BuildConfig::current()
{
    // With nothing installed there is no configuration to return a reference to, so the process
    // stops after one line on stderr.
    if (!installed()) {
        std::fputs("zarnapp: build configuration used before it was loaded\n", stderr);
        std::abort();
    }
    return *installed();
}

