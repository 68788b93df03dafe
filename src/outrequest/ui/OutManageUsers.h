#pragma once

#include "client/SimpleUserData.h"
#include "outrequest/ui/Binding.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class AvatarLoader;
class OutRequestService;
class QLineEdit;

class QPushButton;
class QVBoxLayout;

// The participant manager: the selected request's participants, students added by a search, marks for
// expulsion, and one save that sends every change. Until then every change is a local mark.
class OutManageUsers : public QWidget {
    Q_OBJECT
public:
    using EditMode = std::optional<QString>;

    OutManageUsers(OutRequestService &service, Binding<EditMode> editMode, QWidget *parent = nullptr);
    ~OutManageUsers() override;

    // The text of the "변경 사항 적용" question.
    static QString summaryText(int added, int removed);
    static QString saveFailureText(std::exception_ptr error);

    const QSet<QString> &originalUsers() const { return m_originalUsers; }
    const QSet<QString> &addedUsers() const { return m_addedUsers; }
    const QSet<QString> &removedUsers() const { return m_removedUsers; }
    const QHash<QString, SimpleUserData> &userData() const { return m_userData; }
    bool loading() const { return m_loading; }
    bool allowInteraction() const { return m_allowInteraction; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QMessageBox *openAlert() const { return m_alert; }
    bool canSave() const;

    // Return in the search field.
    void submitSearch();
    void chooseNamesake(const SimpleUserData &user);
    void cancelNamesakeChoice();
    void expelStudent(const QString &id);
    void restoreStudent(const QString &id);
    void removeAddedStudent(const QString &id);
    // "저장": the confirmation; its "확인" runs saveChanges().
    void askSave();
    QCoro::Task<void> saveChanges();

Q_SIGNALS:
    // The participant load, a search or a save has ended.
    void loadFinished();
    void searchFinished();
    void saveFinished();

private:
    class Row;

    void build();
    void prepareOnAppear();
    QCoro::Task<void> loadUserData();
    QCoro::Task<void> searchStudents(QString text);
    void addFound(const SimpleUserData &user);
    QList<SimpleUserData> usersForIds(const QSet<QString> &ids) const;
    void rebuildRows();
    void updateButtons();
    void setLoading(bool loading);
    void setAllowInteraction(bool allow);
    void showError(const QString &message);
    void showAlert(QMessageBox *alert);
    QPixmap avatarFor(const QString &emailHash);

    OutRequestService &m_service;
    Binding<EditMode> m_editMode;
    // The request whose participants the pane shows.
    std::optional<QString> m_requestId;
    QSet<QString> m_originalUsers;
    QSet<QString> m_addedUsers;
    QSet<QString> m_removedUsers;
    QHash<QString, SimpleUserData> m_userData;
    bool m_loading = true;
    bool m_allowInteraction = true;
    std::optional<QString> m_errorMessage;
    // Avatars by e-mail hash: loaded once, while the pane lives.
    QHash<QString, QPixmap> m_avatars;
    QHash<QString, AvatarLoader *> m_avatarLoads;

    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsBox = nullptr;
    QPushButton *m_saveButton = nullptr;
    QWidget *m_buttons = nullptr;
    QPointer<QMessageBox> m_alert;
};
