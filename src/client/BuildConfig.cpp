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
std::optional<BuildConfig> &installed()
{
    static std::optional<BuildConfig> config;
    return config;
}
} // namespace

bool BuildConfig::isValidHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c == u'/' || c == u'@' || c == u'?' || c == u'#' || c == u'\\')
            return false;
    }
    // A host naming our own URL scheme would let service links pose as in-app links.
    return !host.contains(QStringLiteral("zarnapp"), Qt::CaseInsensitive);
}

std::optional<BuildConfig> BuildConfig::loadFile(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<BuildConfig> {
        if (error)
            *error = QStringLiteral("zarnapp: build configuration %1: %2").arg(path, why);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be read"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("is not a JSON object"));
    const QJsonObject o = doc.object();

    BuildConfig c;
    struct Field {
        const char *key;
        QString *target;
        bool required;
        bool host;
    };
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
                return fail(QStringLiteral("\"%1\" is missing").arg(key));
            continue;
        }
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" must be a text").arg(key));
        const QString text = v.toString();
        if (f.host && !isValidHost(text))
            return fail(QStringLiteral("\"%1\" is not a plain host (optionally with :port)").arg(key));
        if (!f.host && f.required && text.trimmed().isEmpty())
            return fail(QStringLiteral("\"%1\" is empty").arg(key));
        *f.target = text;
    }
    // The app group id names a file in the configuration folder.
    if (c.appGroupId.isEmpty() || c.appGroupId.contains(u'/') || c.appGroupId == QStringLiteral(".") ||
        c.appGroupId == QStringLiteral(".."))
        return fail(QStringLiteral("\"appGroupId\" is not a plain name"));
    if (!c.extraCaCertificates.isEmpty()) {
        QFileInfo pem(QFileInfo(path).dir(), c.extraCaCertificates);
        if (!pem.isReadable())
            return fail(QStringLiteral("\"extraCaCertificates\" names no readable file"));
        c.extraCaCertificates = pem.absoluteFilePath();
    }
    return c;
}

QString BuildConfig::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("ZARNAPP_BUILD_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString appDir = QCoreApplication::applicationDirPath();
    return QDir(appDir).absoluteFilePath(QStringLiteral("../share/zarnapp/build-config.json"));
}

void BuildConfig::install(const BuildConfig &config) { installed() = config; }

bool BuildConfig::isInstalled() { return installed().has_value(); }

const BuildConfig &BuildConfig::current()
{
    if (!installed()) {
        std::fputs("zarnapp: build configuration used before it was loaded\n", stderr);
        std::abort();
    }
    return *installed();
}

