#pragma once

#include "platform/EmbeddedPage.h"
#include "platform/UrlRouter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class MainList;
class MealService;
class QWidget;
class ReserveService;
class UserService;

// What the main list hands to a page when it builds it.
struct PageContext {
    MainList &mainList; // initalOutSelection (read, write, changed signal) for the out-request page
    UserService &userService;
    ReserveService &reserveService; // the window's one reservation model, the same for every page
    MealService &mealService;
    QDateTime now; // the moment the page is built
    EmbeddedPageFactory webView;
    // The window's link route (UrlRouter::route); says what became of the link.
    std::function<UrlRouter::Outcome(const QString &link)> openLink;
};

// The detail pages of the sidebar, by tag. Every page is built anew each time its tag is selected.
class PageFactory {
public:
    using Builder = std::function<QWidget *(const PageContext &context, QWidget *parent)>;

    // The page for a tag: the home pane for none and "home", the tag's page, or for any other text a
    // plain label showing that text.
    static QWidget *makePage(const std::optional<QString> &tag, const PageContext &context, QWidget *parent);
    // Every tag that has a page of its own ("home" included).
    static QStringList tags();
    // The embedded web view the pages get by default.
    static EmbeddedPageFactory webViewFactory();
    // Tell a page that the window shows it or leaves it: its slots "activate()" / "deactivate()", when
    // it has them. Pages load on these calls, not on show events (minimising fires those too).
    static void activate(QWidget *page);
    static void deactivate(QWidget *page);
    // Home pane: the logo beside the school's name.
    static QWidget *makeHome(QWidget *parent);
};
