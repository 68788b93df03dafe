#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>
#include <QtTest>

// Tests that own a bus name or stand in for the desktop's notification server need a session bus of
// their own; CTest runs every test under dbus-run-session. Run alone without one, such a test fails
// with this text rather than skipping everything and passing.
inline QString missingSessionBusText()
{
    if (QDBusConnection::sessionBus().isConnected())
        return {};
    return QStringLiteral("no session bus: run this test on a private one, e.g. dbus-run-session -- %1")
        .arg(QCoreApplication::applicationFilePath());
}

#define REQUIRE_SESSION_BUS()                                                                                  \
    do {                                                                                                       \
        const QString missingBus = missingSessionBusText();                                                    \
        if (!missingBus.isEmpty())                                                                             \
            QFAIL(qPrintable(missingBus));                                                                     \
    } while (false)
