#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>
#include <algorithm>
#include <utility>

// The texts of a message box's buttons as the user sees them, left to right (the box is laid out first).
inline QStringList buttonTextsOnScreen(QMessageBox *box)
{
    const bool wasVisible = box->isVisible();
    box->show();
    QList<QAbstractButton *> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton *button : buttons)
        texts << button->text();
    if (!wasVisible)
        box->hide();
    return texts;
}

// A style that lays dialog buttons out as one desktop's theme does: the button box asks the style, and
// Qt's styles ask the desktop theme (GNOME's, KDE's, ...).
class DesktopButtonLayoutStyle : public QProxyStyle {
public:
    explicit DesktopButtonLayoutStyle(QDialogButtonBox::ButtonLayout layout)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
        , m_layout(layout)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *answer) const override
    {
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

private:
    QDialogButtonBox::ButtonLayout m_layout;
};

// The texts of a message box's buttons, left to right, as every desktop shows them: one list when all
// agree, else one "desktop: a | b" line per desktop, for the failure message.
inline QStringList buttonTextsOnEveryDesktop(QMessageBox *box)
{
    const std::pair<const char *, QDialogButtonBox::ButtonLayout> desktops[] = {
        {"Windows", QDialogButtonBox::WinLayout},  {"macOS", QDialogButtonBox::MacLayout},
        {"KDE", QDialogButtonBox::KdeLayout},      {"GNOME", QDialogButtonBox::GnomeLayout},
        {"Android", QDialogButtonBox::AndroidLayout}};
    auto *buttonBox = box->findChild<QDialogButtonBox *>();
    if (!buttonBox)
        return {QStringLiteral("no button box")};
    QStringList each;
    QList<QStringList> orders;
    for (const auto &[desktop, layout] : desktops) {
        DesktopButtonLayoutStyle style(layout);
        buttonBox->setStyle(&style);
        orders << buttonTextsOnScreen(box);
        each << QString::fromLatin1(desktop) + QStringLiteral(": ") + orders.last().join(QStringLiteral(" | "));
        buttonBox->setStyle(nullptr);
    }
    const bool agree = std::all_of(orders.begin(), orders.end(), [&](const QStringList &o) { return o == orders.first(); });
    return agree ? orders.first() : each;
}
