#pragma once

#include "outrequest/OutRequestStatusLabel.h"

#include <QWidget>

class QLabel;

// The status label as a widget: its symbol and title in the label's colour.
class OutStatusView : public QWidget {
    Q_OBJECT
public:
    explicit OutStatusView(QWidget *parent = nullptr);

    void setLabel(const OutStatusLabel &label);
    const OutStatusLabel &label() const { return m_label; }
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    OutStatusLabel m_label;
    QLabel *m_symbol;
    QLabel *m_title;
};
