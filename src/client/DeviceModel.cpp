#include "client/DeviceModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringDecoder>

namespace {

// Keeps a missing or slow hostnamed from stalling the caller.
constexpr int HostnamedTimeoutMs = 1000;

std::optional<QString> modelFromDmi()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return modelNameFromBytes(file.read(256));
}

std::optional<QString> modelFromHostnamed()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    // A plain message rather than QDBusInterface, whose constructor makes its own untimed blocking call.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("HardwareModel");
    const QDBusMessage reply = bus.call(call, QDBus::Block, HostnamedTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return modelNameFromBytes(value.toString().toUtf8());
}

} // namespace

std::optional<QString> modelNameFromBytes(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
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
    if (auto model = modelFromDmi())
        return model;
    return modelFromHostnamed();
}
