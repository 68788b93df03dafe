#pragma once

#include "client/WriteFailures.h"
#include "outrequest/ui/Binding.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class OutRequestService;
class OutStatusView;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;

class QPushButton;
class QStackedLayout;
class WrappingText;

// The detail pane of the out-request page: the selected request's facts, and the actions the service
// allows on it. Join, leave and delete run here; the other actions write the page's edit mode.
class OutInfo : public QWidget {
    Q_OBJECT
public:
    using EditMode = std::optional<QString>;

    OutInfo(OutRequestService &service, std::function<bool()> isLoading, Binding<EditMode> editMode,
            Binding<bool> isInspectorPresented, QWidget *parent = nullptr);

    // "https://<service host>/out?id=<id, encoded as a query value>&from=share".
    static QString shareLink(const QString &requestId);
    // The question of the "삭제 확인" alert, built from the service's current record.
    QString deleteQuestion() const;

    // Redraws from the service's fields and the loading flag.
    void refresh();

    bool allowInteraction() const { return m_allowInteraction; }
    bool copied() const { return m_copied; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QMessageBox *openAlert() const { return m_alert; }
    // A join, leave or delete of the selected request runs, or the alert telling how it ended is open:
    // the page keeps this pane until it has told it (endingTold), even when a reload finds the request gone.
    bool isTellingAnEnding() const;

    // The actions, as the buttons run them.
    void copyLink();
    void duplicate();
    void modify();
    void manage();
    void askDelete();
    void confirmDelete();
    void join();
    void leave();

Q_SIGNALS:
    // A join, leave or delete task has ended (with or without an alert).
    void actionFinished();
    // isTellingAnEnding() has become false.
    void endingTold();

private:
    enum class Membership { Join, Leave };

    void build();
    void setAllowInteraction(bool allow);
    void startMembership(Membership kind);
    QCoro::Task<void> runMembership(Membership kind, QString shownId);
    QCoro::Task<void> runDelete(QString shownId);
    void showError(const QString &message);
    // How a join, leave or delete ended: `failure` told in the pane, or, once the pane is gone, to the
    // session that made it. A request found gone closes the inspector after the alert: the list without it.
    static void tellEnding(QPointer<OutInfo> self, QPointer<OutRequestService> service,
                           WriteFailures::Session session, const QString &failure, bool gone);
    void endAction();
    void showAlert(QMessageBox *alert);

    OutRequestService &m_service;
    std::function<bool()> m_isLoading;
    Binding<EditMode> m_editMode;
    Binding<bool> m_isInspectorPresented;

    bool m_copied = false;
    bool m_allowInteraction = true;
    std::optional<QString> m_errorMessage;

    QStackedLayout *m_stack = nullptr;
    QLabel *m_message = nullptr; // the loading placeholder's stand-in: "내부 오류"
    QWidget *m_loading = nullptr;
    QWidget *m_details = nullptr;
    QFormLayout *m_facts = nullptr;
    WrappingText *m_category = nullptr;
    WrappingText *m_reason = nullptr;
    WrappingText *m_start = nullptr;
    WrappingText *m_end = nullptr;
    WrappingText *m_share = nullptr;
    WrappingText *m_requester = nullptr;
    QLabel *m_usersTitle = nullptr;
    WrappingText *m_users = nullptr;
    OutStatusView *m_status = nullptr;
    QGroupBox *m_actions = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_duplicateButton = nullptr;
    QPushButton *m_modifyButton = nullptr;
    QPushButton *m_joinButton = nullptr;
    QPushButton *m_leaveButton = nullptr;
    QPushButton *m_manageButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPointer<QMessageBox> m_alert;
    // The request a join, leave or delete runs on, and the alert telling how one ended.
    std::optional<QString> m_actingOn;
    QPointer<QMessageBox> m_endingAlert;
};
