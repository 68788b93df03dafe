#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs the event loop until `condition` holds, looking again after every batch of events, so a test
// goes on the moment what it waits for has happened. (QTRY_* wait in steps of 50 ms, which adds up in
// tests made of many short network round trips.) False when `timeoutMs` pass first.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    if (condition())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, so the deadline is seen even when no event comes.
    QTimer wake;
    wake.start(5);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
    }
    return condition();
}

// QTRY_VERIFY and QTRY_COMPARE on waitUntil(); a failure reports like QVERIFY and QCOMPARE.
#define WAIT_VERIFY(expr)                                                                                      \
    do {                                                                                                       \
        waitUntil([&] { return bool(expr); });                                                                 \
        QVERIFY(expr);                                                                                         \
    } while (false)

#define WAIT_COMPARE(actual, expected)                                                                         \
    do {                                                                                                       \
        waitUntil([&] { return (actual) == (expected); });                                                     \
        QCOMPARE(actual, expected);                                                                            \
    } while (false)
