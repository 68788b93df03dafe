#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <optional>

// One key-value store of the user's settings, kept as a typed JSON object in
// $XDG_CONFIG_HOME/zarnapp/<name>.json. There is exactly one instance per store in the process, so
// every reader hears changed(key) whoever wrote. Reading an absent key never writes anything.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    enum class Kind { Standard, AppGroup };

    static SettingsStore &standard();
    static SettingsStore &appGroup(); // shared with the widgets; named after BuildConfig::appGroupId
    static SettingsStore &of(Kind kind);

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const; // undefined when absent
    QStringList keys() const;

    // Typed readings; absent or unconvertible values give nothing.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    // Each write goes to disk at once (atomically, mode 0600) and then announces changed(key).
    void setValue(const QString &key, const QJsonValue &value);
    void setData(const QString &key, const QByteArray &bytes);
    void remove(const QString &key);

    // Writes the current contents to disk; false when that failed.
    bool sync();
    // Drops the in-memory contents and reads the file again (after another process wrote it).
    void reload();

Q_SIGNALS:
    void changed(const QString &key);

private:
    explicit SettingsStore(QString path);
    static QString directory();

    QString m_path;
    QJsonObject m_values;
};
