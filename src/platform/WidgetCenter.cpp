/*
 * Reads the widgets placed on the desktop from a JSON file in the runtime directory, and keeps a
 * record of timeline reloads. shared() hands out a single instance, created on first use and never
 * deleted. currentConfigurations() reads the file afresh on every call. Both reload methods pass
 * through record(), which appends to the list and then emits timelinesReloaded.
 */
#include "platform/WidgetCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {

QList<WidgetConfiguration> readConfigurations()
{
    const QString path = WidgetCenter::configurationsPath();
    // A missing runtime directory or file means no widgets are placed, not an error.
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("widget configurations unreadable: " + file.errorString().toStdString());

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw std::runtime_error("widget configurations are not a JSON array");

    QList<WidgetConfiguration> configurations;
    for (const QJsonValue &element : document.array()) {
        // toObject() on a non-object yields an empty object, so kind comes back undefined; the
        // check below catches both cases.
        const QJsonValue kind = element.toObject().value(QStringLiteral("kind"));
        // A half-understood file would report the wrong widgets; refuse it as a whole.
        if (!element.isObject() || !kind.isString())
            throw std::runtime_error("widget configuration without a text kind");
        configurations.append(WidgetConfiguration{kind.toString()});
    }
    return configurations;
}

} // namespace

WidgetCenter &WidgetCenter::shared()
{
    static WidgetCenter *instance = new WidgetCenter;
    return *instance;
}

QString WidgetCenter::configurationsPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("zarnapp/widgets.json"));
}

QCoro::Task<QList<WidgetConfiguration>> WidgetCenter::currentConfigurations() const
{
    // Reads synchronously; a thrown runtime_error reaches whoever awaits the task.
    co_return readConfigurations();
}

void WidgetCenter::reloadTimelines(const QString &kind) { record(kind); }

void WidgetCenter::reloadAllTimelines() { record(std::nullopt); }

void WidgetCenter::record(const std::optional<QString> &kind)
{
    // Appended before emitting, so a connected slot already sees this reload in reloads().
    m_reloads.append(kind);
    Q_EMIT timelinesReloaded(kind);
}
