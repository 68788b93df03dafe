/*
 * Finds a name for the machine's model. It reads the firmware's DMI product name file first and
 * only then makes a blocking D-Bus call to systemd-hostnamed. Both sources pass through
 * modelNameFromBytes, so the result is cut at a NUL, trimmed, valid UTF-8 and non-empty.
 */
#include "client/DeviceModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringDecoder>

namespace {

// Keeps a missing or slow hostnamed from stalling the caller.
constexpr int HostnamedTimeoutMs = 1000;

std::optional<QString> modelFromDmi(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 bytes are read, which bounds the length of the name.
    return modelNameFromBytes(file.read(256));
}

// The value of hostnamed's "HardwareModel"; invalid when nothing answers.
QVariant askHostnamed()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {};
    // A plain message rather than QDBusInterface, whose constructor makes its own untimed blocking call.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("HardwareModel");
    const QDBusMessage reply = bus.call(call, QDBus::Block, HostnamedTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get answers with a variant wrapped in a QDBusVariant, unwrapped here; the caller
    // checks its type.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

std::optional<QString> modelNameFromBytes(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    // Stateless decoding together with hasError refuses any invalid byte sequence instead of
    // replacing it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return std::nullopt;
    const QString trimmed = decoded.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> deviceModelName()
{
    return deviceModelName(QStringLiteral("/sys/class/dmi/id/product_name"), askHostnamed);
}

std::optional<QString> deviceModelName(const QString &dmiProductNamePath,
                                       const std::function<QVariant()> &hostnamedHardwareModel)
{
    if (auto model = modelFromDmi(dmiProductNamePath))
        return model;
    const QVariant value = hostnamedHardwareModel();
    // Only a string counts: the invalid value of a failed call, or any other type, gives none.
    // Passing the string through modelNameFromBytes trims it and refuses a blank one.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return modelNameFromBytes(value.toString().toUtf8());
}
