#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// The out-request panes show one alert at a time, window-modal and as plain text.
namespace OutAlert {

// The "오류" alert for a failure text (a placeholder when the text is empty).
QMessageBox *makeError(const QString &message, QWidget *parent);

// Opens `alert` in `slot`, closing the alert shown there before.
void open(QPointer<QMessageBox> &slot, QMessageBox *alert);

} // namespace OutAlert
