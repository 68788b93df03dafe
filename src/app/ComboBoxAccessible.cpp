/*
 * Gives a combo box an accessible name, value, state and actions through an interface that the
 * factory below makes for each QComboBox widget, once install() has registered it. The name comes
 * from the widget's own labelling and the value from the current choice. The popup list view is
 * its single child, so a screen reader can move into the list. Opening and closing that list goes
 * through the show-menu and press actions.
 */
#include "app/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Answers only for the class name "QComboBox" on a widget object; for anything else it returns
    // null, so Qt's other factories or its built-in interfaces decide.
    if (className == QStringLiteral("QComboBox") && object && object->isWidgetType())
        return new ComboBoxAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

void ComboBoxAccessible::install() { QAccessible::installFactory(factory); }

QComboBox *ComboBoxAccessible::box() const { return static_cast<QComboBox *>(widget()); }

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    // For an editable box the value is the text in its line edit, which may be typed rather than
    // picked; otherwise it is the current item's text.
    const QString choice = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    switch (t) {
    case QAccessible::Name: {
        // The widget's own name, else its label's; the choice only for a box nothing names.
        const QString name = QAccessibleWidget::text(t);
        return name.isEmpty() ? choice : name;
    }
    case QAccessible::Value:
        return choice;
    default:
        return QAccessibleWidget::text(t);
    }
}

// The list of choices, as Qt's own combo box interface offers it.
int ComboBoxAccessible::childCount() const { return box()->view() ? 1 : 0; }

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    // Index 0 is the popup's view; any other index, or a box without a view, has no child.
    return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Anything that is not this box's view is reported as not a child (-1).
    return child && box()->view() && child->object() == box()->view() ? 0 : -1;
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    // Expanded exactly while the popup list is on screen.
    state.expanded = box()->view() && box()->view()->isVisible();
    state.editable = box()->isEditable();
    return state;
}

QStringList ComboBoxAccessible::actionNames() const
{
    // The two list actions come first, followed by the widget's own actions.
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    // Both actions toggle the list: they hide it when it shows and show it otherwise.
    if (actionName == showMenuAction() || actionName == pressAction()) {
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
