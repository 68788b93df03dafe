/*
 * Builds the warning box, keeps one alert per slot by closing the old one, and puts invisible
 * break points into long runs of text.
 */
#include "outrequest/ui/OutAlert.h"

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
    // WA_DeleteOnClose deletes an alert opened here once it closes, and the QPointer then reads
    // null.
    if (slot)
        slot->close();
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    slot = alert;
    alert->open();
}

QString OutAlert::breakable(const QString &text)
{
    constexpr int longestRun = 16;
    const QChar zeroWidthSpace(0x200B);
    QString result;
    result.reserve(text.size() + text.size() / longestRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (run == longestRun && !c.isLowSurrogate()) {
            result += zeroWidthSpace;
            run = 0;
        }
        result += c;
        if (!c.isSpace())
            ++run;
    }
    return result;
}
