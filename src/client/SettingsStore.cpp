/*
 * Keeps each settings file as one JSON object in memory. The constructor loads it, the typed
 * readers convert whatever JSON type is there into the type asked for, and every change rewrites
 * the whole file before emitting changed(key). The two stores are made once, on first use, and
 * never deleted.
 */
#include "client/SettingsStore.h"

#include "client/BuildConfig.h"
#include "client/CheckedNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>

SettingsStore::SettingsStore(QString path)
    : m_path(std::move(path))
{
    reload();
}

QString SettingsStore::directory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored, as the XDG base directory spec asks, and
    // ~/.config is used instead.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zarnapp");
}

SettingsStore &SettingsStore::standard()
{
    static SettingsStore *store = new SettingsStore(directory() + QStringLiteral("/settings.json"));
    return *store;
}

SettingsStore &SettingsStore::appGroup()
{
    static SettingsStore *store = [] {
        // An installed build names the file after its own app group; otherwise a
        // default-constructed BuildConfig gives the group id.
        const QString group = BuildConfig::isInstalled() ? BuildConfig::current().appGroupId
                                                         : BuildConfig().appGroupId;
        return new SettingsStore(directory() + u'/' + group + QStringLiteral(".json"));
    }();
    return *store;
}

SettingsStore &SettingsStore::of(Kind kind) { return kind == Kind::Standard ? standard() : appGroup(); }

bool SettingsStore::contains(const QString &key) const { return m_values.contains(key); }

QJsonValue SettingsStore::value(const QString &key) const { return m_values.value(key); }

QStringList SettingsStore::keys() const { return m_values.keys(); }

std::optional<QString> SettingsStore::string(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        // toVariant tells whole numbers (LongLong) from fractions, so 42 reads as "42". Other
        // numbers get the shortest text that reads back the same, so 0.1 gives "0.1".
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return QString::number(n.toLongLong());
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return std::nullopt;
}

std::optional<bool> SettingsStore::boolean(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    // Any nonzero number reads true. A text reads true only for true, yes or 1, in any case and
    // spacing, and false for any other text, so "on" gives false rather than nothing.
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == QStringLiteral("true") || s == QStringLiteral("yes") || s == QStringLiteral("1");
    }
    return std::nullopt;
}

std::optional<qint64> SettingsStore::integer(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble())
        return CheckedNumber::integer(v);
    if (!v.isString())
        return std::nullopt;
    bool ok = false;
    // A text is read as a decimal number first, so "3.9" or "1e3" are accepted and handed to
    // CheckedNumber::truncated; text that is no number gives nothing.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return CheckedNumber::truncated(d);
}

std::optional<QByteArray> SettingsStore::data(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    // Decoding aborts on bad Base64, so malformed text gives nothing instead of partial bytes.
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void SettingsStore::setValue(const QString &key, const QJsonValue &value)
{
    // An undefined value means removal, so it never lands in the object.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    m_values.insert(key, value);
    sync();
    Q_EMIT changed(key);
}

void SettingsStore::setData(const QString &key, const QByteArray &bytes)
{
    setValue(key, QString::fromLatin1(bytes.toBase64()));
}

void SettingsStore::remove(const QString &key)
{
    // Removing an absent key writes nothing and emits nothing.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    sync();
    Q_EMIT changed(key);
}

bool SettingsStore::sync()
{
    const QFileInfo info(m_path);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the old one only at commit, so a failed
    // write leaves the previous file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "zarnapp: cannot write %s\n", qPrintable(m_path));
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        std::fprintf(stderr, "zarnapp: cannot write %s\n", qPrintable(m_path));
        return false;
    }
    return true;
}

void SettingsStore::reload()
{
    // Cleared first, so a missing or unreadable file leaves an empty store rather than stale
    // values; a file that is not a JSON object is only reported here, and is replaced at the next
    // write.
    m_values = {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject())
        m_values = doc.object();
    else
        std::fprintf(stderr, "zarnapp: ignoring unreadable settings file %s\n", qPrintable(m_path));
}
