#pragma once

#include <QFont>

// The log's one font: fixed width, and with Hangul glyphs of its own. A Latin-only monospace font sends
// every Korean character to a fallback face of another weight, so the same time stamp would read bold on
// one line and regular on the next.
QFont logFont();
