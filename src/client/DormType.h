#pragma once

#include <QString>

// The weekend day of a dormitory-stay request or default.
enum class DormType { sat, sun };

inline QString dormTypeText(DormType type)
{
    return type == DormType::sat ? QStringLiteral("sat") : QStringLiteral("sun");
}

// Only the exact lower-case "sat" is Saturday; any other text, none included, is Sunday.
inline DormType dormTypeFromText(const QString &text)
{
    return text == QStringLiteral("sat") ? DormType::sat : DormType::sun;
}
