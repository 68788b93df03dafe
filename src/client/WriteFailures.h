#pragma once

#include <QObject>
#include <QString>

// Where the failure of a write goes when the page that made it is gone: to the session that made it
// while it lasts (the window shows it over whatever page is open), never to a session signed in since,
// which did not make it. The console keeps every one of them.
// GUI thread only.
class WriteFailures : public QObject {
    Q_OBJECT
public:
    using Session = quint64;

    explicit WriteFailures(QObject *parent = nullptr);

    // The session signed in now; a write takes it when it starts.
    Session session() const { return m_session; }
    // The session signed out.
    void sessionEnded() { ++m_session; }
    // A write made in `madeIn` failed, and no page of it is left to say so: `text` is what it would say.
    void tell(Session madeIn, const QString &text);

Q_SIGNALS:
    // A failure of the session signed in now.
    void told(const QString &text);

private:
    Session m_session = 0;
};
