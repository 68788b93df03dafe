#pragma once

#include <QAccessible>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>

// What a screen reader finds under `root`: one line per element it can reach, "Role: name" (and
// " = value" where there is one), indented by depth; invisible elements are left out, as readers do.
inline void accessibleTreeLines(QAccessibleInterface *node, int depth, QStringList &lines)
{
    if (!node || !node->isValid() || node->state().invisible)
        return;
    const QString role = QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role()));
    QString line = QString(depth * 2, u' ') + role + QStringLiteral(": ") + node->text(QAccessible::Name);
    const QString value = node->text(QAccessible::Value);
    if (!value.isEmpty() && value != node->text(QAccessible::Name))
        line += QStringLiteral(" = ") + value;
    lines << line;
    for (int i = 0; i < node->childCount(); ++i)
        accessibleTreeLines(node->child(i), depth + 1, lines);
}

inline QStringList accessibleTree(QWidget *root)
{
    QStringList lines;
    accessibleTreeLines(QAccessible::queryAccessibleInterface(root), 0, lines);
    return lines;
}

// The elements of the tree with `role`, as "name" (or "name = value").
inline QStringList accessibleOfRole(QWidget *root, const QString &role)
{
    QStringList found;
    for (const QString &line : accessibleTree(root)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(role + QStringLiteral(": ")))
            found << trimmed.mid(role.size() + 2);
    }
    return found;
}
