#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

// The three-page introduction that fills the window after the first sign-in: the refresh button and
// the settings and feedback pages, the widgets, and push notifications. The flow only goes forward;
// the last page's button ends it by turning "showGettingStarted" off, upon which the root view
// replaces this view (and its pages) with the main list. It carries no colour scheme of its own.
class GettingStartedView : public QWidget {
    Q_OBJECT
public:
    explicit GettingStartedView(QWidget *parent = nullptr);

private:
    void push(QWidget *page);

    QStackedWidget *m_stack;
};

// Refresh, settings and feedback.
class GettingStartedPage1 : public QWidget {
    Q_OBJECT
public:
    explicit GettingStartedPage1(QWidget *parent = nullptr);

Q_SIGNALS:
    void next();
};

// The widgets that come with the app.
class GettingStartedPage2 : public QWidget {
    Q_OBJECT
public:
    explicit GettingStartedPage2(QWidget *parent = nullptr);

Q_SIGNALS:
    void next();
};

// Push notifications and the permission state; its button finishes the introduction.
class GettingStartedPage3 : public QWidget {
    Q_OBJECT
public:
    explicit GettingStartedPage3(QWidget *parent = nullptr);

    bool isPushAuthorized() const { return m_isPushAuthorized; }

    // Takes the permission as it is now; runs each time the page is shown and does not follow later
    // changes until the next showing.
    void readPushPermission();
    // The button's action: ends the introduction.
    void finish();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showPermission();

    bool m_isPushAuthorized = false;
    QLabel *m_permissionLabel;
};
