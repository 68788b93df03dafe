#pragma once

#include <QLayout>
#include <QList>

// Lays its items in one row, the free space shared equally between them (the first at the leading edge,
// the last at the trailing one); where the row is narrower than the items together, they wrap onto
// further rows, each laid out the same way. So a tool bar never makes its screen wider than the window:
// at a large text scale it takes more lines instead.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` when `apply`, and returns the height they take.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};
