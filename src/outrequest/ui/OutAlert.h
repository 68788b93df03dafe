#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// The out-request panes show one alert at a time, window-modal and as plain text.
namespace OutAlert {

// The "오류" alert for a failure text (a placeholder when the text is empty).
QMessageBox *makeError(const QString &message, QWidget *parent);

// `text` with a line-break chance inside every long run without one (a reason of a thousand letters), so
// an alert quoting it wraps to a normal width. Only for showing: the chances are invisible.
QString breakable(const QString &text);

// Opens `alert` in `slot`, closing the alert shown there before.
void open(QPointer<QMessageBox> &slot, QMessageBox *alert);

} // namespace OutAlert
