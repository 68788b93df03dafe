/*
 * Maps each engine console level to the same severity in the "js" category. That category shows
 * warnings and above by default, so info messages stay silent unless logging rules enable them.
 */
#include "web/WebConsole.h"

#include "platform/ConsoleText.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcJs, "js", QtWarningMsg)

} // namespace

namespace WebConsole {

void print(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message)
{
    switch (level) {
    case QWebEnginePage::InfoMessageLevel:
        qCInfo(lcJs).noquote() << ConsoleText::escaped(message);
        break;
    case QWebEnginePage::WarningMessageLevel:
        qCWarning(lcJs).noquote() << ConsoleText::escaped(message);
        break;
    case QWebEnginePage::ErrorMessageLevel:
        qCCritical(lcJs).noquote() << ConsoleText::escaped(message);
        break;
    }
}

} // namespace WebConsole
