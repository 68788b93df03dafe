/*
 * Builds the warning alert for a failure text and shows alerts one per slot, closing whatever the
 * slot held before.
 */
#include "out/OutAlert.h"

#include <QMessageBox>

QMessageBox *OutAlert::makeError(const QString &message, QWidget *parent)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"),
                                  message.isEmpty() ? QStringLiteral("(오류 메시지 없음)") : message,
                                  QMessageBox::Ok, parent);
    alert->setObjectName(QStringLiteral("errorAlert"));
    return alert;
}

void OutAlert::open(QPointer<QMessageBox> &slot, QMessageBox *alert)
{
    if (slot)
        slot->close();
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The alert deletes itself on close, which empties the QPointer, so a later open finds nothing
    // to close.
    slot = alert;
    alert->open();
}
