#pragma once

#include <QString>

// A tooltip that shows a text exactly as it came (a name such as "A&B" or "<b>박</b>"). QToolTip reads
// a text as markup only when it looks like markup (Qt::mightBeRichText): such a text is wrapped in markup
// of our own with the text escaped once, any other is left as it is, so it is never escaped and shown
// plain at the same time.
QString plainTextToolTip(const QString &text);
