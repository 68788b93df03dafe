#pragma once

#include <QTextEdit>

// A read-only plain-text value that wraps to any width: between words where it can, inside a word where
// it must (a reason of thousands of letters without a space still fits the pane). It can be selected
// and copied as it stands, and asks for the height its width needs.
class WrappingText : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappingText(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    void setAlignment(Qt::Alignment alignment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_lastHeight = -1;
};
