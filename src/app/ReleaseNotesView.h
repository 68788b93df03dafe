#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

// "업데이트 내역": what changed in the last versions, newest first. The notes are built in. Showing the
// page records the notes as seen, which takes the release-notes row out of the sidebar.
class ReleaseNotesView : public QWidget {
    Q_OBJECT
public:
    // One version's notes.
    struct UpdateVersion {
        QUuid id; // made afresh with the table, so it differs from one run to the next
        QString versionTitle;
        QStringList updates;
    };

    // The version the sidebar compares "checkedVersion" with; not the newest title of the table.
    static QString seenVersion();
    // The built-in notes, newest first; built on first use and never changed.
    static const QList<UpdateVersion> &updateVersions();

    explicit ReleaseNotesView(QWidget *parent = nullptr);

    // Stores the notes as seen; runs each time the page is shown.
    void markSeen();

protected:
    void showEvent(QShowEvent *event) override;
};
