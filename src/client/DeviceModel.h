#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// A short text naming the computer's model, for the analytics report and feedback: the firmware's product
// name, else what systemd-hostnamed reports as "HardwareModel", else none. Blocks for at most about a second.
std::optional<QString> deviceModelName();

// The same from the given sources: the file holding the firmware's product name, and a call that asks
// hostnamed for "HardwareModel" (an invalid value when nothing answers). Asked only when the file
// gives no name.
std::optional<QString> deviceModelName(const QString &dmiProductNamePath,
                                       const std::function<QVariant()> &hostnamedHardwareModel);

// The UTF-8 text up to the first NUL, trimmed; none when it is empty or not valid UTF-8.
std::optional<QString> modelNameFromBytes(const QByteArray &bytes);
