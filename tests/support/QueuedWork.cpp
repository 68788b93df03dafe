/*
 * Drains this thread's queued work by posting a marker call and waiting for it to run, three
 * rounds deep.
 */
#include "QueuedWork.h"

#include "WaitUntil.h"

#include <QObject>

bool runQueuedWork(int timeoutMs)
{
    for (int round = 0; round < 3; ++round) {
        QObject context;
        bool ran = false;
        QMetaObject::invokeMethod(
            &context, [&ran] { ran = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return ran; }, timeoutMs))
            return false;
    }
    return true;
}
