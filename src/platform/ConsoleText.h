#pragma once

#include <QString>
#include <QStringView>

// Text from outside the program (the service's answers, the relay, web pages, links, what was typed) as it
// may stand in a console line. Control, format and line-separator characters are written as "\xNN",
// "\uNNNN" or "\UNNNNNNNN", so the text can neither start a line of its own nor drive the terminal (escape
// sequences, title changes, bells, direction overrides). What is printed of it stops after MaxLength
// characters, ended with "…": one answer of megabytes must not become megabytes of console.
namespace ConsoleText {

constexpr qsizetype MaxLength = 1000;

QString escaped(QStringView text);

} // namespace ConsoleText
