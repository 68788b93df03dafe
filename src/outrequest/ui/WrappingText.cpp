/*
 * A read-only text edit set up to read like a label whose height follows its width. heightForWidth
 * lays out a clone of the document at the given width. sizeHint picks a width from the unwrapped
 * text, capped near thirty average characters, and asks heightForWidth for the matching height.
 * resizeEvent asks the layout again whenever the height needed at the new width changes. setText
 * and setAlignment both reset the plain text so the document is laid out anew.
 */
#include "outrequest/ui/WrappingText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>
#include <memory>

WrappingText::WrappingText(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // It reads as a label: the pane's background, no frame, no text cursor.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingText::setText(const QString &text)
{
    // Equal text returns early, so a selection the reader made in unchanged text is not lost to
    // setPlainText.
    if (text == toPlainText())
        return;
    setPlainText(text);
    updateGeometry();
}

void WrappingText::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    // Setting the same text again makes the existing paragraphs take up the new default alignment.
    setPlainText(toPlainText());
}

int WrappingText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    // A clone is measured so the shown document's own text width stays untouched. The width
    // excludes the margins and is at least 1, e.g. width 10 with margins 6 and 6 measures at 1.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(std::max(1, width - margins.left() - margins.right()));
    // Rounding up keeps a fractional last line from being clipped.
    return int(std::ceil(measure->size().height())) + margins.top() + margins.bottom();
}

QSize WrappingText::sizeHint() const
{
    // As wide as the text on one line, up to about a sentence; the layout gives what it has.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    const QMargins margins = contentsMargins() + viewportMargins();
    // E.g. an average character width of 7 px caps the hint at 210 px.
    const int cap = fontMetrics().averageCharWidth() * 30;
    // idealWidth is the unwrapped width of the longest line: 500 against a cap of 210 with no
    // margins gives the hint (210, heightForWidth(210)).
    const int width = std::min(int(std::ceil(measure->idealWidth())), cap) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const
{
    // Four characters wide and one line high, so the layout may squeeze it far; the text then
    // wraps inside words.
    const int width = fontMetrics().averageCharWidth() * 4;
    return {width, fontMetrics().height()};
}

void WrappingText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width may need another height: the layout asks again.
    const int height = heightForWidth(width());
    // Only a changed height calls updateGeometry, so resizes that keep the height do not set off
    // another layout pass.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}
