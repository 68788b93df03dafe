#pragma once

#include <QString>
#include <QWebEnginePage>

// A page's console messages, printed as the engine would print them (category "js", warnings and errors
// by default) but as the outside text they are: escaped and cut (ConsoleText). Every page class of the
// app hands its javaScriptConsoleMessage() here.
namespace WebConsole {

void print(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message);

} // namespace WebConsole
