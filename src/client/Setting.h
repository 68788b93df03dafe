/*
 * Binds a key's text to one of the two settings stores and a shared default, and gives typed reads
 * and writes for QString, bool, qint64 and QByteArray by handing each to the store's matching
 * conversion. Reading never touches the file; set and remove go through the store, which writes at
 * once.
 */
#pragma once

#include "client/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <optional>

// One stored key: its store, its type and the default its readers share. A reader may still pass its
// own default. Reading never writes; an absent key reads as the default.
template <typename T>
class Setting {
public:
    Setting(const char *key, SettingsStore::Kind store, std::optional<T> fallback = std::nullopt)
        : m_key(QString::fromLatin1(key))
        , m_store(store)
        , m_fallback(std::move(fallback))
    {
    }

    const QString &key() const { return m_key; }
    SettingsStore &store() const { return SettingsStore::of(m_store); }
    const std::optional<T> &defaultValue() const { return m_fallback; }

    bool isStored() const { return store().contains(m_key); }
    std::optional<T> stored() const;
    // Falls back in two steps: the stored value, else the setting's own default, else a
    // value-initialised T, so inspectorSize, which has no default, reads 0 while absent.
    T value() const { return stored().value_or(m_fallback.value_or(T{})); }
    // The reader's default replaces the shared one wholly, even when the setting has one.
    T value(const T &readerDefault) const { return stored().value_or(readerDefault); }

    void set(const T &v) const;
    void remove() const { store().remove(m_key); }

private:
    QString m_key;
    SettingsStore::Kind m_store;
    std::optional<T> m_fallback;
};

template <>
inline std::optional<QString> Setting<QString>::stored() const { return store().string(m_key); }
template <>
inline std::optional<bool> Setting<bool>::stored() const { return store().boolean(m_key); }
template <>
inline std::optional<qint64> Setting<qint64>::stored() const { return store().integer(m_key); }
template <>
inline std::optional<QByteArray> Setting<QByteArray>::stored() const { return store().data(m_key); }

template <>
inline void Setting<QString>::set(const QString &v) const { store().setValue(m_key, v); }
template <>
inline void Setting<bool>::set(const bool &v) const { store().setValue(m_key, v); }
template <>
inline void Setting<qint64>::set(const qint64 &v) const { store().setValue(m_key, v); }
// Bytes go through setData, so they are kept as Base64 text and read back through data().
template <>
inline void Setting<QByteArray>::set(const QByteArray &v) const { store().setData(m_key, v); }
