/*
 * Starts from the system fixed font and prefers a Korean monospace family, falling back to generic
 * monospace.
 */
#include "reserve/ui/LogFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont logFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies(QStringList{QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
