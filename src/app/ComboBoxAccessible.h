#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader meets it: named by its label (its buddy, or its accessible name) and
// valued by its choice. Qt names a combo box on Linux by its current choice alone, so "최적화된 레이아웃
// 사용" was read as "항상". Installed for every combo box of the application by the window.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox *box);

    // Makes every combo box made from now on use this interface.
    static void install();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *box() const;
};
