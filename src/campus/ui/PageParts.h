#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QMessageBox;
class QToolButton;
class QWidget;

// Small pieces the campus pages share: the loading row, the empty-content view, toolbar buttons with our
// own symbols, and the "오류" alert.
namespace PageParts {

// A busy indicator followed by "불러오는 중...".
QWidget *loadingPlaceholder(QWidget *parent);

// A centred symbol, a bold title and a grey description (all plain text).
QWidget *emptyContentView(const QString &title, const QString &symbol, const QString &description,
                          QWidget *parent);

// One of the app's symbols (":/icons/<name>.svg") drawn in `color`; a null icon when the symbol is missing.
QIcon symbolIcon(const QString &name, const QColor &color, int size = 18);

// A flat toolbar button showing a symbol in the button text colour, with a tooltip.
QToolButton *toolButton(const QString &symbol, const QString &toolTip, QWidget *parent);

// The bold page title shown at the head of a page.
QLabel *pageTitle(const QString &text, QWidget *parent);

// A window-modal alert titled "오류" with a plain-text message, opened at once; it deletes itself.
QMessageBox *showErrorAlert(QWidget *parent, const QString &message);

// A secondary text colour that stays readable in light and dark palettes.
QColor secondaryColor(const QWidget *widget);
// Draws `widget`'s text in the secondary colour of what it stands on, now and after every change of
// colour scheme.
void useSecondaryColour(QWidget *widget);

} // namespace PageParts
