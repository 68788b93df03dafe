#pragma once

#include "client/OutRequestDraftFields.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

// The editable form of one out request, bound to the editor's controls. Read and written on the GUI
// thread only; fields() is the copy a save sends.
class OutRequestDraft : public QObject {
    Q_OBJECT
public:
    OutRequestDraft(QString requestId, QString category, QString reason, std::optional<QDateTime> startDate,
                    std::optional<QDateTime> endDate, qint64 share, std::optional<QString> copyUsersFrom,
                    QObject *parent = nullptr);

    const QString &requestId() const { return m_requestId; }
    const QString &category() const { return m_category; }
    const QString &reason() const { return m_reason; }
    const QString &specialRoom() const { return m_specialRoom; }
    const QString &specialReason() const { return m_specialReason; }
    const std::optional<QDateTime> &startDate() const { return m_startDate; }
    const std::optional<QDateTime> &endDate() const { return m_endDate; }
    qint64 share() const { return m_share; }
    const std::optional<QString> &copyUsersFrom() const { return m_copyUsersFrom; }
    // Approval status; 0 in every draft.
    qint64 status() const { return 0; }

    void setRequestId(const QString &value);
    void setCategory(const QString &value);
    void setReason(const QString &value);
    void setSpecialRoom(const QString &value);
    void setSpecialReason(const QString &value);
    void setStartDate(const std::optional<QDateTime> &value);
    void setEndDate(const std::optional<QDateTime> &value);
    void setShare(qint64 value);
    void setCopyUsersFrom(const std::optional<QString> &value);

    // What a save sends, taken now.
    OutRequestDraftFields fields() const;

Q_SIGNALS:
    void requestIdChanged();
    void categoryChanged();
    void reasonChanged();
    void specialRoomChanged();
    void specialReasonChanged();
    // Carries the previous start, for the rule that moves the end along.
    void startDateChanged(const std::optional<QDateTime> &previous);
    void endDateChanged();
    void shareChanged();
    void copyUsersFromChanged();

private:
    QString m_requestId;
    QString m_category;
    QString m_reason;
    QString m_specialRoom;
    QString m_specialReason;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    qint64 m_share = 0;
    std::optional<QString> m_copyUsersFrom;
};
