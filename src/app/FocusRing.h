#pragma once

#include <QWidget>

class QAbstractScrollArea;

// The focus ring of a scroll area, drawn over its contents while it has the keyboard's focus: the
// contents cover the whole area (a page without a frame, a chart), so nothing under them can show it.
// It lies on top, lets every click through, and shows only after the keyboard moved the focus.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QAbstractScrollArea *m_area;
};
