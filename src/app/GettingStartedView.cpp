/*
 * Builds the three introduction pages inside a QStackedWidget and steps forward on each page's
 * next signal. Every page is a vertical scroll area whose content widget holds a centred stack of
 * title lines, wrapped paragraphs, pictures and a symbol button. The symbol widgets draw SVG
 * resources recoloured to the current text colour and redraw on palette or font changes. The third
 * page reads the push permission on each non-spontaneous show, colours its status line green or
 * red, and its button writes two settings.
 */
#include "app/GettingStartedView.h"

#include "platform/SymbolIcon.h"

#include "client/AuthManager.h"
#include "client/SettingsKeys.h"
#include "platform/SystemColour.h"

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Resource path of a toolbar-style symbol; the name becomes the file stem.
QString symbolPath(const QString &name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

// Resource path of an illustration, from a separate folder than the symbols.
QString imagePath(const QString &name) { return QStringLiteral(":/images/%1.svg").arg(name); }

QPixmap symbolPixmap(const QString &name, int side, const QColor &colour, qreal pixelRatio)
{
    return SymbolIcon::pixmap(name, colour, side, pixelRatio);
}

// The side of a symbol set in `font`: a little under the line height, like a glyph of the font.
int symbolSide(const QFont &font) { return qRound(QFontMetrics(font).height() * 0.85); }

// Doubles whichever size the font carries: point-based fonts report pixelSize -1 and pixel-based
// ones pointSizeF -1, so for a 13pt font the result is 26pt bold.
QFont largeTitleFont(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 2);
    else
        font.setPixelSize(font.pixelSize() * 2);
    font.setBold(true);
    return font;
}

// An SVG at a fixed size: a picture in its own colours, or a symbol in the text colour.
class SvgView : public QWidget {
public:
    // With no size given, the widget takes the SVG's own default size.
    SvgView(const QString &path, std::optional<QSize> size, bool tinted, QWidget *parent)
        : QWidget(parent), m_renderer(path), m_tinted(tinted)
    {
        setFixedSize(size.value_or(m_renderer.defaultSize()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Untinted pictures are drawn straight into the widget in their own colours.
        if (!m_tinted) {
            m_renderer.render(&painter, QRectF(rect()));
            return;
        }
        // The pixmap is made at device pixels, e.g. 20x20 at ratio 2 gives 40x40, so the tint is
        // not blurred on high-density screens.
        QPixmap pixmap(size() * devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        {
            QPainter inner(&pixmap);
            inner.setRenderHint(QPainter::Antialiasing);
            m_renderer.render(&inner, QRectF(pixmap.rect()));
            // SourceIn keeps the rendered alpha and replaces every colour with the foreground, so
            // the symbol's shape survives in a single colour.
            inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
            inner.fillRect(pixmap.rect(), palette().color(foregroundRole()));
        }
        // The ratio set back makes drawPixmap place it at the widget's logical size.
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        painter.drawPixmap(0, 0, pixmap);
    }

private:
    QSvgRenderer m_renderer;
    bool m_tinted;
};

// A symbol, or a symbol followed by a text, in the large title font. A symbol alone is read out by its
// `name`; beside a text it only decorates it.
QWidget *titleLine(const QString &symbol, const QString &text, QWidget *parent, const QString &name = {})
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("titleLine"));
    line->setFont(largeTitleFont(line->font()));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The symbol side follows the doubled font, so the icon scales with the title text.
    const int side = symbolSide(line->font());
    auto *icon = new SvgView(symbolPath(symbol), QSize(side, side), true, line);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setAccessibleName(text.isEmpty() ? name : QString());
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, line);
        // Plain text keeps a title from being read as markup.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 0, Qt::AlignVCenter);
    }
    return line;
}

// Centred, word-wrapped plain text; wrapping works because the scroll content is held to the
// viewport's width.
QLabel *paragraph(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// A paragraph with a symbol inside the line, redrawn in the text colour whenever that changes.
class SymbolParagraph : public QLabel {
public:
    // `spoken` stands for the symbol when the paragraph is read out.
    SymbolParagraph(QString before, QString symbol, const QString &spoken, QString after, QWidget *parent)
        : QLabel(parent), m_before(std::move(before)), m_symbol(std::move(symbol)), m_after(std::move(after))
    {
        // Rich text is needed to put an image inline; the surrounding strings are escaped in
        // compose so they still show literally.
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The inline image carries no text for a screen reader, so the accessible name joins the
        // two halves with the spoken word.
        setAccessibleName(m_before + spoken + m_after);
        compose();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            compose();
    }

private:
    void compose()
    {
        const int side = symbolSide(font());
        // The application ratio, not the widget's, is used for the pixmap's sharpness.
        const qreal ratio = qApp->devicePixelRatio();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The symbol is rendered to PNG and embedded as a base64 data URI, since a label's rich
        // text can take an image only by source; width and height stay in logical pixels.
        symbolPixmap(m_symbol, side, palette().color(foregroundRole()), ratio).toImage().save(&buffer, "PNG");
        setText(m_before.toHtmlEscaped()
                + QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\" "
                                 "style=\"vertical-align: middle\">")
                      .arg(QString::fromLatin1(png.toBase64()))
                      .arg(side)
                + m_after.toHtmlEscaped());
    }

    QString m_before;
    QString m_symbol;
    QString m_after;
};

// A button labelled with a text and a symbol, the symbol in the button's text colour.
class SymbolButton : public QPushButton {
public:
    SymbolButton(const QString &text, QString symbol, QWidget *parent)
        : QPushButton(text, parent), m_symbol(std::move(symbol))
    {
        updateIcon();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QPushButton::changeEvent(event);
        // Palette and font changes alter the colour or side of the icon, so it is rebuilt to
        // match.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            updateIcon();
    }

private:
    void updateIcon()
    {
        const int side = symbolSide(font());
        setIconSize(QSize(side, side));
        // ButtonText, not the widget's foreground role, so the icon matches the button's label
        // colour.
        setIcon(QIcon(symbolPixmap(m_symbol, side, palette().color(QPalette::ButtonText), qApp->devicePixelRatio())));
    }

    QString m_symbol;
};

// Every page scrolls vertically and stacks its parts centred, 20 apart, within the standard inset.
QVBoxLayout *scrollingStack(QWidget *page)
{
    // The page's own layout has no margins, so the scroll area fills the page and the inset comes
    // from the inner stack's default margins.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable content with the horizontal bar off keeps the content exactly as wide as the
    // viewport, so long paragraphs wrap rather than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *stack = new QVBoxLayout(content);
    stack->setSpacing(20);
    return stack;
}

// The content widget inside the scroll area; everything added to the stack is parented here so it
// scrolls.
QWidget *owner(QVBoxLayout *stack) { return stack->parentWidget(); }

} // namespace

GettingStartedView::GettingStartedView(QWidget *parent) : QWidget(parent), m_stack(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("처음 실행 페이지"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Forward only: no page offers a way back, and the stack goes when the introduction ends.
    auto *page1 = new GettingStartedPage1(m_stack);
    auto *page2 = new GettingStartedPage2(m_stack);
    auto *page3 = new GettingStartedPage3(m_stack);
    m_stack->addWidget(page1);
    m_stack->addWidget(page2);
    m_stack->addWidget(page3);
    m_stack->setCurrentWidget(page1);
    // Each page only emits next; this view decides which page follows, and page3 has no next link.
    connect(page1, &GettingStartedPage1::next, this, [this, page2] { push(page2); });
    connect(page2, &GettingStartedPage2::next, this, [this, page3] { push(page3); });
}

void GettingStartedView::push(QWidget *page) { m_stack->setCurrentWidget(page); }

GettingStartedPage1::GettingStartedPage1(QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *stack = scrollingStack(this);
    QWidget *content = owner(stack);
    // An icon-only title whose accessible name gives its meaning, centred above its paragraph.
    stack->addWidget(titleLine(QStringLiteral("goforward"), QString(), content, QStringLiteral("새로고침")),
                     0, Qt::AlignHCenter);
    stack->addWidget(new SymbolParagraph(QStringLiteral("대부분의 리스트는 툴바의 새로고침 버튼("),
                                         QStringLiteral("goforward"), QStringLiteral("새로고침"),
                                         QStringLiteral(")을 눌러 새로고침할 수 있습니다."), content));
    // Extra 10 on top of the stack's spacing of 20 separates one topic from the next.
    stack->addSpacing(10);
    stack->addWidget(titleLine(QStringLiteral("gear"), QString(), content, QStringLiteral("설정")), 0,
                     Qt::AlignHCenter);
    stack->addWidget(paragraph(QStringLiteral("앱 설정에서 다양한 항목을 변경할 수 있습니다."), content));
    stack->addSpacing(10);
    stack->addWidget(
        titleLine(QStringLiteral("exclamationmark.bubble"), QString(), content, QStringLiteral("피드백")), 0,
        Qt::AlignHCenter);
    stack->addWidget(paragraph(
        QStringLiteral("오류를 발견했거나 요청 사항이 있는 경우 피드백 메뉴를 이용할 수 있습니다."), content));
    auto *next = new SymbolButton(QStringLiteral("다음"), QStringLiteral("arrow.right"), content);
    next->setObjectName(QStringLiteral("nextButton"));
    // The button's clicked forwards straight to the page's next signal.
    connect(next, &QPushButton::clicked, this, &GettingStartedPage1::next);
    stack->addWidget(next, 0, Qt::AlignHCenter);
    // The stretch after the last item keeps the parts at the top when the page is taller than its
    // content.
    stack->addStretch();
}

GettingStartedPage2::GettingStartedPage2(QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *stack = scrollingStack(this);
    QWidget *content = owner(stack);
    stack->addWidget(titleLine(QStringLiteral("square.text.square"), QStringLiteral(" 위젯"), content), 0,
                     Qt::AlignHCenter);
    stack->addWidget(paragraph(QStringLiteral("이 앱은 급식 위젯과 벌점 위젯을 포함합니다. 급식 위젯은 홈 화면에 "
                                              "추가할 수 있고, 벌점 위젯은 홈 화면과 iOS 잠금 화면에 추가할 수 "
                                              "있습니다."),
                               content));

    // A picture at its own size, drawn for the screen's pixels; a screen reader reads it by what it shows.
    const auto picture = [](const QString &name, const QString &spoken, QWidget *parent) {
        // The lambda's name doubles as the object name and the image's resource stem.
        QSvgRenderer renderer(imagePath(name));
        const qreal ratio = qApp->devicePixelRatio();
        QPixmap pixmap(renderer.defaultSize() * ratio);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        pixmap.setDevicePixelRatio(ratio);
        auto *view = new QLabel(parent);
        view->setObjectName(name);
        view->setPixmap(pixmap);
        // Fixed at the SVG's logical size while the pixmap holds ratio times as many pixels.
        view->setFixedSize(renderer.defaultSize());
        view->setAccessibleName(spoken);
        return view;
    };
    auto *row = new QWidget(content);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(20);
    rowLayout->addWidget(picture(QStringLiteral("WidgetExample"), QStringLiteral("벌점 위젯 예시(중간 크기)"), row), 0, Qt::AlignVCenter);
    rowLayout->addWidget(picture(QStringLiteral("SmallWidgetExample"), QStringLiteral("벌점 위젯 예시(작은 크기)"), row), 0, Qt::AlignVCenter);
    stack->addWidget(row, 0, Qt::AlignHCenter);
    stack->addWidget(picture(QStringLiteral("MealWidgetExample"), QStringLiteral("급식 위젯 예시"), content), 0, Qt::AlignHCenter);

    auto *next = new SymbolButton(QStringLiteral("다음"), QStringLiteral("arrow.right"), content);
    next->setObjectName(QStringLiteral("nextButton"));
    connect(next, &QPushButton::clicked, this, &GettingStartedPage2::next);
    stack->addWidget(next, 0, Qt::AlignHCenter);
    stack->addStretch();
}

GettingStartedPage3::GettingStartedPage3(QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *stack = scrollingStack(this);
    QWidget *content = owner(stack);
    stack->addWidget(titleLine(QStringLiteral("bell"), QStringLiteral(" 푸시 알림"), content), 0, Qt::AlignHCenter);
    stack->addWidget(paragraph(QStringLiteral("앱이 닫혀 있거나 기기가 잠겨 있을 때에도 실시간으로 푸시 알림을 받을 수 "
                                              "있습니다. 알림 권한이 필요합니다. 알림 설정에서 미리보기 표시를 "
                                              "'항상'으로 하는 것을 권장합니다."),
                               content));
    // Starts empty; showPermission fills it at the end of the constructor and again after each
    // read.
    m_permissionLabel = paragraph(QString(), content);
    m_permissionLabel->setObjectName(QStringLiteral("permissionLabel"));
    stack->addWidget(m_permissionLabel);
    stack->addWidget(paragraph(QStringLiteral("알림 권한을 허용하지 않은 경우 시스템 설정에서 허용한 후, 이 앱을 "
                                              "완전히 재시작해야 적용됩니다."),
                               content));
    auto *finishButton = new SymbolButton(QStringLiteral("확인"), QStringLiteral("arrow.right"), content);
    finishButton->setObjectName(QStringLiteral("finishButton"));
    connect(finishButton, &QPushButton::clicked, this, &GettingStartedPage3::finish);
    stack->addWidget(finishButton, 0, Qt::AlignHCenter);
    stack->addWidget(paragraph(QStringLiteral("이 페이지는 앱 설정에서 다시 보도록 할 수 있습니다."), content));
    stack->addStretch();
    // Until the first showing reads the permission, m_isPushAuthorized is false and the line reads
    // as not allowed, in red.
    showPermission();
}

void GettingStartedPage3::readPushPermission()
{
    m_isPushAuthorized = AuthManager::shared().pushPermissionGranted();
    showPermission();
}

void GettingStartedPage3::finish()
{
    // The first write ends the introduction: the root view swaps in the main list at once.
    Settings::showGettingStarted.set(false);
    // Both settings are written on finishing, the second also turned off.
    Settings::showMealWidgetAdded.set(false);
}

void GettingStartedPage3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing of the page.
    if (!event->spontaneous())
        readPushPermission();
}

void GettingStartedPage3::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colour depends on the page palette, so a theme change picks the matching green or red
    // again.
    if (event->type() == QEvent::PaletteChange)
        showPermission();
}

void GettingStartedPage3::showPermission()
{
    // The colour is picked from the page's palette, so light and dark themes get their own shade.
    const QColor colour =
        SystemColour::of(m_isPushAuthorized ? SystemColour::Hue::Green : SystemColour::Hue::Red, palette());
    m_permissionLabel->setText(m_isPushAuthorized ? QStringLiteral("알림 권한이 허용되었습니다.")
                                                  : QStringLiteral("알림 권한을 허용하지 않았습니다."));
    // Only the text colour is set; everything else still comes from the page.
    QPalette palette;
    palette.setColor(QPalette::WindowText, colour);
    m_permissionLabel->setPalette(palette);
}
