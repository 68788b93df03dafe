#pragma once

#include "platform/WebAuthenticator.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>

// The desktop's web-authentication session: a window-modal dialog with its own web view and its own
// (off-the-record) browser profile. The attempt ends when the page navigates to the callback scheme
// (caught before anything loads it) or when the user closes the dialog. Only the page of the attempt
// under way can call back; the scheme has no handler anywhere else, so a link from outside the app
// signs nobody in.
class WebAuthSession : public QObject, public WebAuthenticator {
    Q_OBJECT
public:
    explicit WebAuthSession(QObject *parent = nullptr);
    ~WebAuthSession() override;

    // Makes the web engine hand navigations to `scheme` to us. Must run before the engine makes its
    // first profile (the web library does it when it is loaded).
    static void registerUrlScheme(const QByteArray &scheme);

    // Certificates trusted besides the system's (the local stand-in service's own CA). An attempt hands
    // the authorities among them to the engine, which then trusts them itself for the rest of the
    // process (EngineTrust); a certificate error is overridden only when the server's chain verifies
    // against these.
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates) { m_extraCa = certificates; }

    // Starting a new attempt cancels the one under way.
    QCoro::Task<QUrl> authenticate(QUrl address, QString callbackScheme, QWidget *parent) override;

    // The dialog of the attempt under way, if any.
    QDialog *dialog() const { return m_dialog; }

private:
    QList<QSslCertificate> m_extraCa;
    QPointer<QDialog> m_dialog;
};
