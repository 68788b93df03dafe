#pragma once

#include "app/MainList.h"
#include "support/FakeRealtimeServer.h"

#include <QWidget>

// The window's sidebar as a test builds it: the realtime client on the fake relay, and a blank
// stand-in for every web page (they draw their own colours and would need the engine).
inline MainList::Options sidebarOptions(const FakeRealtimeServer &relay, const QString &key = QStringLiteral("testkey"))
{
    MainList::Options options;
    PusherClient::Options realtime;
    realtime.key = key;
    realtime.host = relay.host();
    realtime.extraCaCertificates = relay.caCertificatePath();
    options.realtime = realtime;
    options.webViewFactory = [](const EmbeddedPage &, QWidget *parent) { return new QWidget(parent); };
    return options;
}
