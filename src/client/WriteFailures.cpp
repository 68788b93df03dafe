/*
 * Logs every failed write to the console, and re-emits it through told() only when it was made in
 * the current session. Sessions are counters that sessionEnded() bumps.
 */
#include "client/WriteFailures.h"

#include "platform/AppLink.h"

#include <QDebug>

WriteFailures::WriteFailures(QObject *parent)
    : QObject(parent)
{
}

void WriteFailures::tell(Session madeIn, const QString &text)
{
    const bool current = madeIn == m_session;
    // The text may quote the service.
    qWarning().noquote() << (current ? "a write failed after its page was left:"
                                     : "a write of an ended session failed:")
                         << AppLink::forConsole(text);
    if (current)
        Q_EMIT told(text);
}
