#pragma once

#include "campus/ui/PenaltyChartModule.h"
#include "client/Penalty.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class PenaltyService;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The sidebar's penalty page: the service's three totals, the running-total chart (setting
// "showPenaltyGraph") and the entries, filtered by the search field.
class PenaltyView : public QWidget {
    Q_OBJECT
public:
    // The chart comes from `charts`; by default from the chart library (PenaltyChartModule).
    explicit PenaltyView(PenaltyService *service = nullptr, QWidget *parent = nullptr,
                         PenaltyChartFactory charts = PenaltyChartModule::factory());

    PenaltyService &service() const { return *m_service; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString searchText() const;
    void setSearchText(const QString &text);
    bool showPenaltyGraph() const { return m_showPenaltyGraph; }

    // The entries the list shows for the current search text.
    QList<Penalty> filteredPenalties() const;

    QLabel *errorLabel() const { return m_errorLabel; }
    QWidget *chart() const { return m_chart; }
    QWidget *summary() const { return m_summary; }
    QWidget *emptyView() const { return m_empty; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    // The row widgets, in list order.
    QList<QWidget *> rows() const;

    // Loads the service's data; never throws. A failure sets the error text, a success clears it.
    QCoro::Task<void> load();

    // "%+g": the value always with its sign.
    static QString formatPoints(float points);
    // Entries whose reason contains `query` literally, compared after canonical composition (so a
    // decomposed Hangul query matches); case, width and diacritics count.
    static QList<Penalty> filter(const QList<Penalty> &penalties, const QString &query);

public Q_SLOTS:
    void activate();
    void deactivate();

private:
    void updateContent();
    void rebuildRows();
    QWidget *makeRow(const Penalty &penalty, const QDateTime &now);
    QWidget *makeSummaryColumn(const QString &caption, QLabel **value, bool bold);

    PenaltyService *m_service;
    bool m_isLoading = true;
    quint64 m_loadsStarted = 0;
    std::optional<QString> m_errorMessage;
    bool m_showPenaltyGraph = true;
    bool m_active = false;

    QLineEdit *m_search = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_positive = nullptr;
    QLabel *m_effective = nullptr;
    QLabel *m_negative = nullptr;
    PenaltyChartFactory m_charts;
    QWidget *m_chart = nullptr;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_empty = nullptr;
};
