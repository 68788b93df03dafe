#pragma once

#include "client/BuildConfig.h"

#include <QString>

class QMessageBox;
class QWidget;

// What the program shows when its build configuration cannot be used. Started from the desktop's menu, a
// program that only writes a line on stderr and ends shows nothing at all; this window says what was
// wrong with the file (missing, unreadable, not JSON, not one JSON object, or a value refused, with the rule
// that refused it), names the file and says what to do: mend it where it stands, or install one as the
// README says (the installed copy when there is one).
class BuildConfigAlert {
public:
    // `path` is the file that was read (or looked for), `refusal` why the loader refused it (its console
    // line is kept as details); `readme` is where an installed README would be.
    static QMessageBox *make(const QString &path, const BuildConfig::Refusal &refusal, QWidget *parent = nullptr,
                             const QString &readme = installedReadme());
    // The alert's words for stderr, detailed text included, one line each (control characters escaped):
    // whoever started the program from a terminal reads there what the window says.
    static QString forConsole(const QMessageBox &alert);
    // `cmake --install` puts the README at <prefix>/share/doc/zarnapp/README.md, beside <prefix>/bin.
    static QString installedReadme();
};
