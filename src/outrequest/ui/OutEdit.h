#pragma once

#include "outrequest/ui/Binding.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <optional>

class OutRequestDraft;
class OutRequestService;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QGroupBox;
class QKeyEvent;
class QLineEdit;

class QPushButton;

// The editor pane: writes a new out request, changes one, or copies one (with or without its
// participants). It owns the draft, fills it from the selected request when it is built, and saves it.
class OutEdit : public QWidget {
    Q_OBJECT
public:
    using EditMode = std::optional<QString>;

    OutEdit(OutRequestService &service, Binding<EditMode> editMode, QWidget *parent = nullptr);

    static QStringList categories();
    // Splits "<place>(<reason>)"; none when the text has no such form.
    static std::optional<std::pair<QString, QString>> splitSpecialReason(const QString &reason);
    // Where the end goes when the start moves from `oldStart` to `newStart`: moved by whole calendar days
    // (in Seoul) so it never falls behind a start moved to a later day; unchanged otherwise.
    static QDateTime endFollowingStart(const QDateTime &oldStart, const QDateTime &newStart, const QDateTime &end);
    // The text of a failed save.
    static QString saveFailureText(std::exception_ptr error);

    OutRequestDraft &draft() const { return *m_draft; }
    QString saveButtonLabel() const;
    void cancelEditing();
    // Saves the draft; `force` resends after a refusal the service lets the user override.
    QCoro::Task<void> submit(bool force);

    bool allowInteraction() const { return m_allowInteraction; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool ignorableError() const { return m_ignorableError; }
    QMessageBox *errorAlert() const { return m_alert; }
    // Where the keyboard starts when the pane opens: the first field of the form.
    void focusFirstField();
    // How long the pane stays after a successful save (200 ms).
    void setCloseDelay(std::chrono::milliseconds delay) { m_closeDelay = delay; }

Q_SIGNALS:
    // A save has ended, with or without an alert.
    void submitFinished();

protected:
    // Return in a one-line field presses the save button, the pane's default.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void prepareOnAppear();
    void showDraft();
    void startDateChanged(const std::optional<QDateTime> &previous);
    void reportSaveFailure(std::exception_ptr error);
    void setAllowInteraction(bool allow);
    void showErrorAlert();

    OutRequestService &m_service;
    Binding<EditMode> m_editMode;
    OutRequestDraft *m_draft;
    std::optional<QString> m_errorMessage;
    bool m_ignorableError = false;
    bool m_allowInteraction = true;
    std::chrono::milliseconds m_closeDelay{200};

    QFormLayout *m_form = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_reason = nullptr;
    QLineEdit *m_specialRoom = nullptr;
    QLineEdit *m_specialReason = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QComboBox *m_share = nullptr;
    QGroupBox *m_buttons = nullptr;
    QPointer<QWidget> m_buttonWithFocus; // the button the keyboard was on when a save disabled it
    QPushButton *m_saveButton = nullptr;
    QPointer<QMessageBox> m_alert;
};
