#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class DormService;
class QCheckBox;
class QLabel;
class QListWidget;

class QPushButton;
class QStackedWidget;
class QToolButton;

// The sidebar's dormitory page: weekend days and the two defaults, each with its five slots. Choosing a
// row opens an editor pane with five toggles that saves the row's slots.
class DormView : public QWidget {
    Q_OBJECT
public:
    // A page of its own data, or of the window's (DormService::of), which outlives the page.
    explicit DormView(QWidget *parent = nullptr);
    explicit DormView(DormService &service, QWidget *parent = nullptr);

    DormService &service() const { return *m_service; }
    const std::optional<QString> &selection() const { return m_selection; }
    // Chooses a row by its date (day key, "sat" or "sun"), as a click would; none clears the choice.
    void setSelection(const std::optional<QString> &selection);
    bool isInspectorPresented() const { return m_isInspectorPresented; }
    void setInspectorPresented(bool presented);
    const QList<bool> &draft() const { return m_draft; }
    void setDraftFlag(int slot, bool on);
    bool displayLoading() const { return m_displayLoading; }
    bool isLoading() const { return m_isLoading; }
    // A save of the day the editor shows is running.
    bool isSaving() const { return m_selection && m_savingDays.contains(*m_selection); }
    bool presentError() const { return m_presentError; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    QListWidget *list() const { return m_list; }
    QWidget *editor() const { return m_editor; }
    QWidget *form() const { return m_form; }
    const QList<QCheckBox *> &toggles() const { return m_toggles; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    QMessageBox *errorAlert() const { return m_errorAlert; }

    // The routines of the page; each is complete when its task ends, none throws.
    QCoro::Task<void> loadOnAppear();
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshableReload();
    QCoro::Task<void> saveDormRequest();

    // A flag counts as set when it is not 0 (the service may store a set slot as 2).
    static bool isFlagSet(qint64 flag) { return flag != 0; }
    // The flags sent for the draft: a slot whose toggle is as it was opened keeps its stored value (a
    // stored 2 stays 2); one turned on sends 1, one turned off 0. Flags past the fifth are kept.
    static QList<qint64> flagsToSend(const QList<bool> &draft, const QList<qint64> &opened);

public Q_SLOTS:
    void activate();
    void deactivate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves the focus to the open editor's first slot.
    void focusEditor(Qt::FocusReason reason);

private:
    QCoro::Task<void> reload(bool showLoadingRow);
    // The loading state this page began ends once the data has settled.
    void endLoadingWhenSettled();
    void setIsLoading(bool loading);
    void setDisplayLoading(bool loading);
    void selectionChanged();
    // The flags the editor opens a day with, from what the service last gave.
    QList<qint64> storedFlags(const QString &date) const;
    // A kept draft was typed over the day's stored flags; once a load brings others, it is dropped.
    void dropOutdatedDrafts();
    void rebuildList();
    void updateEditor();
    void syncListSelection();
    void showSaveError(const QString &message);

    DormService *m_service;
    std::optional<QString> m_selection;
    bool m_isInspectorPresented = false;
    QList<bool> m_draft = QList<bool>(5, false);
    // The flags the editor was opened with, for the slots the student leaves alone.
    QList<qint64> m_openedFlags;
    bool m_displayLoading = true;
    bool m_isLoading = true;
    bool m_presentError = false;
    std::optional<QString> m_errorMessage;
    // The days whose save is running: each save's outcome acts on its own day only.
    QSet<QString> m_savingDays;
    // What the student tried to save for a day they had left when the save failed, with the flags it was
    // opened with: reopening the day puts it back while the service still holds those flags.
    struct KeptDraft {
        QList<bool> draft;
        QList<qint64> opened;
    };
    QHash<QString, KeptDraft> m_keptDrafts;
    // The last load failed: the list says so above what it still holds.
    bool m_lastLoadFailed = false;
    // The page asked for a load and waits for the data to settle: a dropped answer ends nothing.
    bool m_waitingForLoad = false;
    bool m_active = false;

    QToolButton *m_refreshButton = nullptr;
    QStackedWidget *m_mainStack = nullptr;
    QWidget *m_loading = nullptr;
    QListWidget *m_list = nullptr;
    QWidget *m_editor = nullptr;
    QStackedWidget *m_editorStack = nullptr;
    QLabel *m_editorLoading = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_editorTitle = nullptr;
    QList<QCheckBox *> m_toggles;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPointer<QMessageBox> m_errorAlert;
};
