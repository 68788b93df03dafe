/*
 * Builds the shared widgets of the campus pages and keeps their symbols and secondary text
 * readable when the palette switches between light and dark. symbolIcon renders an SVG resource
 * and recolours it. toolButton and emptyContentView draw with it and attach a SymbolTint, a filter
 * owned by the widget that reruns a redraw callback on each palette change. secondaryColor blends
 * a palette's text toward its background, and useSecondaryColour reapplies that blend to a label
 * whenever the palette changes. Each builder gives its widget the passed parent, which owns it;
 * showErrorAlert's alert deletes itself when closed.
 */
#include "campus/ui/PageParts.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Paints a widget's symbol again in its text colour whenever its palette changes (light and dark mode).
class SymbolTint : public QObject {
public:
    using Apply = std::function<void(QWidget *widget, const QColor &color)>;
    // As the widget's child, the tint is deleted with the widget and needs no other owner.
    SymbolTint(QWidget *widget, Apply apply)
        : QObject(widget)
        , m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both a palette set on the widget and an application-wide switch reach this filter. The
        // callback receives the foreground colour, but the callbacks in this file ignore it and
        // recompute their own.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
            auto *widget = static_cast<QWidget *>(watched);
            m_apply(widget, widget->palette().color(widget->foregroundRole()));
        }
        // The event is passed on, not consumed, so the widget still handles the palette change
        // itself.
        return QObject::eventFilter(watched, event);
    }

private:
    Apply m_apply;
};

} // namespace

namespace PageParts {

QWidget *loadingPlaceholder(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("loadingPlaceholder"));
    auto *busy = new QProgressBar(box);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setMaximumWidth(80);
    busy->setMaximumHeight(8);
    auto *caption = new QLabel(box);
    caption->setTextFormat(Qt::PlainText);
    caption->setText(QStringLiteral("불러오는 중..."));
    caption->setMargin(8);
    // The two stretches centre the bar and caption in whatever width the page gives.
    auto *row = new QHBoxLayout(box);
    row->addStretch();
    row->addWidget(busy);
    row->addWidget(caption);
    row->addStretch();
    return box;
}

QWidget *emptyContentView(const QString &title, const QString &symbol, const QString &description,
                          QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("emptyContentView"));
    // This is read from the box's palette at creation. On a later change, the tint below
    // recomputes from the label's own palette.
    const QColor secondary = secondaryColor(box);
    auto *image = new QLabel(box);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(symbolIcon(symbol, secondary, 40).pixmap(40, 40));
    new SymbolTint(image, [symbol](QWidget *widget, const QColor &) {
        static_cast<QLabel *>(widget)->setPixmap(symbolIcon(symbol, secondaryColor(widget), 40).pixmap(40, 40));
    });
    auto *heading = new QLabel(box);
    heading->setObjectName(QStringLiteral("emptyTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setText(title);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setBold(true);
    // The title is 1.4 times the inherited point size, so it scales with the user's font settings.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    auto *detail = new QLabel(box);
    detail->setObjectName(QStringLiteral("emptyDescription"));
    detail->setTextFormat(Qt::PlainText);
    detail->setText(description);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    QPalette palette = detail->palette();
    palette.setColor(QPalette::WindowText, secondary);
    detail->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(image);
    layout->addWidget(heading);
    layout->addWidget(detail);
    layout->addStretch();
    return box;
}

QIcon symbolIcon(const QString &name, const QColor &color, int size)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    // The symbols are the app's resources; a library test without them simply gets no icon.
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    // Without a QApplication (qApp null), the icon is drawn at ratio 1. With ratio 2 and size 18,
    // the pixmap holds 36×36 device pixels but reports 18×18 logical ones, so it stays sharp on
    // dense screens.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // The drawings are black strokes; paint them in the wanted colour so they show in dark mode too.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps only the alpha the strokes left and replaces their colour, so transparent
    // areas stay transparent.
    painter.fillRect(QRectF(0, 0, size, size), color);
    // The painter is ended before the pixmap goes into the QIcon, so the drawing is complete.
    painter.end();
    return QIcon(pixmap);
}

QToolButton *toolButton(const QString &symbol, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // The colour comes from the ButtonText role rather than the foreground the tint passes, so a
    // palette change redraws in the same role.
    button->setIcon(symbolIcon(symbol, button->palette().color(QPalette::ButtonText)));
    new SymbolTint(button, [symbol](QWidget *widget, const QColor &) {
        static_cast<QToolButton *>(widget)->setIcon(symbolIcon(symbol, widget->palette().color(QPalette::ButtonText)));
    });
    button->setIconSize(QSize(18, 18));
    button->setToolTip(toolTip.toHtmlEscaped());
    // The accessible name lets a screen reader name the button when only its symbol is shown.
    button->setAccessibleName(toolTip);
    return button;
}

QLabel *pageTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

QMessageBox *showErrorAlert(QWidget *parent, const QString &message)
{
    // The text is set afterwards with PlainText format, so a message containing markup is shown
    // literally.
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"), QString(), QMessageBox::Ok, parent);
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of running a nested loop as exec() would. The returned
    // pointer dangles once the user closes the alert, so a caller that keeps it holds it in a
    // QPointer, as NotificationView does.
    alert->open();
    return alert;
}

QColor secondaryColor(const QWidget *widget)
{
    const QPalette palette = widget->palette();
    const QColor text = palette.color(QPalette::WindowText);
    // Each channel is blended with integer division. Black text on white gives (0*2+255)/3 = 85, a
    // dark grey; white text on black gives 170, a light grey.
    const QColor base = palette.color(QPalette::Window);
    // Two thirds of the way from the background to the text reads as "secondary" and still keeps 4.5:1
    // on light and dark.
    return QColor((text.red() * 2 + base.red()) / 3, (text.green() * 2 + base.green()) / 3,
                  (text.blue() * 2 + base.blue()) / 3);
}

void useSecondaryColour(QWidget *widget)
{
    // Blending from the widget's own palette would compound on each change: grey 85 on white would
    // become (85*2+255)/3 = 141, then fade further. The parent's colours give 85 every time.
    const auto apply = [](QWidget *target, const QColor &) {
        // Derived from the parent, never from the widget's own (already tinted) colours.
        const QColor colour = secondaryColor(target->parentWidget() ? target->parentWidget() : target);
        // Only WindowText is set in this fresh palette, so every other role still resolves from
        // the parent.
        QPalette own;
        own.setColor(QPalette::WindowText, colour);
        target->setPalette(own);
    };
    // This is applied once now, because no palette change need arrive before the widget is shown.
    apply(widget, {});
    new SymbolTint(widget, apply);
}

} // namespace PageParts
