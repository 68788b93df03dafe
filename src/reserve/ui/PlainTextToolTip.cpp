#include "reserve/ui/PlainTextToolTip.h"

#include <QTextDocument>

QString plainTextToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // white-space: pre keeps blanks and line breaks as they were, as the plain tooltip would.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
