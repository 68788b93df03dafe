#pragma once

#include "support/ScriptedAnswer.h"

#include <QList>
#include <QMetaType>

#include <utility>

// A write's ending: the service's answer, and whether the service acted on the write first.
struct WriteEnding {
    ScriptedAnswer answer;
    bool taken = false;

    bool failed() const { return answer.status != 200 || answer.ending != ScriptedAnswer::Ending::Complete; }

    // The endings every write is tried with, by name: taken, refused (with the service's own refusal for
    // that write), a server error, and a connection reset after the service took it.
    static QList<std::pair<const char *, WriteEnding>> each(const ScriptedAnswer &refusal);
};

Q_DECLARE_METATYPE(WriteEnding)
