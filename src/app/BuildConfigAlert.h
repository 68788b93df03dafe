#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// What the program shows when its build configuration cannot be used. Started from the desktop's menu, a
// program that only writes a line on stderr and ends shows nothing at all; this window names the file it
// looked for and the README that says how to install one: the installed copy when there is one.
class BuildConfigAlert {
public:
    // `path` is the file that was read (or looked for), `reason` the loader's own line, kept as details;
    // `readme` is where an installed README would be.
    static QMessageBox *make(const QString &path, const QString &reason, QWidget *parent = nullptr,
                             const QString &readme = installedReadme());
    // `cmake --install` puts the README at <prefix>/share/doc/zarnapp/README.md, beside <prefix>/bin.
    static QString installedReadme();
};
