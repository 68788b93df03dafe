/*
 * Turns sidebar tags into page widgets. A static table maps each tag to a builder that makes its
 * page from the shared PageContext; no tag, or "home", gives the logo-and-name pane, and an
 * unknown tag gives a centred label showing the tag. activate and deactivate call a page's slot of
 * that name only when its meta-object declares one. tags lists the table's keys sorted, with
 * "home" first.
 */
#include "app/PageFactory.h"

#include "app/BrandMark.h"
#include "app/FeedbackView.h"
#include "app/HelpView.h"
#include "app/MainList.h"
#include "app/ReleaseNotesView.h"
#include "app/SettingsView.h"
#include "app/WebModule.h"
#include "app/signin/UserInfoView.h"
#include "campus/DormService.h"
#include "campus/ui/DormView.h"
#include "campus/ui/MealView.h"
#include "campus/NotificationService.h"
#include "campus/ui/NotificationView.h"
#include "campus/ui/PenaltyView.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutView.h"
#include "reserve/ui/ReserveView.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // Plain-text format shows the tag literally, never as rich text; the window title carries the
    // same text, as other pages carry theirs.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWindowTitle(text);
    return label;
}

// One line per page.
const QHash<QString, PageFactory::Builder> &pages()
{
    // A function-local static, built once on first use; every builder returns a new widget under
    // the given parent.
    static const QHash<QString, PageFactory::Builder> table{
        {QStringLiteral("noti"),
         [](const PageContext &c, QWidget *parent) {
             return new NotificationView(c.userService, NotificationService::of(c.userService), c.openLink, parent);
         }},
        {QStringLiteral("penalty"), [](const PageContext &, QWidget *parent) { return new PenaltyView(nullptr, parent); }},
        {QStringLiteral("reserve"),
         [](const PageContext &c, QWidget *parent) {
             // The page gets the context's time, then that time one day (86400 s) later and one
             // day earlier, in that order: now at 12:00 gives 12:00 tomorrow and 12:00 yesterday.
             return new ReserveView(true, c.reserveService, c.now, c.now.addSecs(86400), c.now.addSecs(-86400),
                                    ReserveSettings(), c.webView, c.openLink, parent);
         }},
        {QStringLiteral("out"),
         [](const PageContext &c, QWidget *parent) {
             // The page selects through the sidebar's own state, which links set before the page exists.
             MainList *list = &c.mainList;
             // The getter, setter and change hook go straight to the list, so a selection set by a
             // link before the page existed is read on creation.
             return new OutView(OutRequestService::of(c.userService),
                                {[list] { return list->initalOutSelection(); },
                                 [list](const std::optional<QString> &id) { list->setInitalOutSelection(id); },
                                 [list](QObject *receiver, std::function<void()> changed) {
                                     // The receiver is the connection's context object, so the
                                     // hook is disconnected once that receiver is destroyed.
                                     QObject::connect(list, &MainList::initalOutSelectionChanged, receiver, changed);
                                 }},
                                parent);
         }},
        {QStringLiteral("meal"),
         [](const PageContext &c, QWidget *parent) { return new MealView(c.webView, parent); }},
        {QStringLiteral("user"),
         [](const PageContext &c, QWidget *parent) { return new UserInfoView(c.userService, parent); }},
        {QStringLiteral("setting"), [](const PageContext &, QWidget *parent) { return new SettingsView(parent); }},
        {QStringLiteral("wiki"), [](const PageContext &c, QWidget *parent) { return new HelpView(c.webView, parent); }},
        {QStringLiteral("feedback"), [](const PageContext &, QWidget *parent) { return new FeedbackView(parent); }},
        {QStringLiteral("dorm"),
         [](const PageContext &c, QWidget *parent) { return new DormView(DormService::of(c.userService), parent); }},
        {QStringLiteral("release-note"),
         [](const PageContext &, QWidget *parent) { return new ReleaseNotesView(parent); }},
    };
    return table;
}

} // namespace

QWidget *PageFactory::makePage(const std::optional<QString> &tag, const PageContext &context, QWidget *parent)
{
    // "home" is not a key of the table; it is handled here and added by hand in tags().
    if (!tag || *tag == QStringLiteral("home"))
        return makeHome(parent);
    const auto builder = pages().constFind(*tag);
    if (builder == pages().cend()) {
        // An unknown tag still yields a page, named "unknownPage", rather than a null pointer.
        QLabel *unknown = plainLabel(*tag, parent);
        unknown->setObjectName(QStringLiteral("unknownPage"));
        return unknown;
    }
    return (*builder)(context, parent);
}

namespace {
void callPageSlot(QWidget *page, const char *signature, const char *name)
{
    // A null page, or one whose meta-object lacks the exact signature, is skipped rather than
    // failing the invoke call.
    if (page && page->metaObject()->indexOfMethod(signature) >= 0)
        QMetaObject::invokeMethod(page, name);
}
} // namespace

void PageFactory::activate(QWidget *page) { callPageSlot(page, "activate()", "activate"); }

void PageFactory::deactivate(QWidget *page) { callPageSlot(page, "deactivate()", "deactivate"); }

QStringList PageFactory::tags()
{
    // QHash keys come in no fixed order, so they are sorted; "home" is prepended after the sort to
    // stay first, e.g. "home", "dorm", "feedback".
    QStringList tags = pages().keys();
    tags.sort();
    tags.prepend(QStringLiteral("home"));
    return tags;
}

EmbeddedPageFactory PageFactory::webViewFactory()
{
    return WebModule::pageFactory();
}

QWidget *PageFactory::makeHome(QWidget *parent)
{
    auto *home = new QWidget(parent);
    home->setObjectName(QStringLiteral("homePage"));
    home->setWindowTitle(QStringLiteral("홈"));

    auto *logo = new QLabel(home);
    // The SVG icon is rendered at 64×64.
    logo->setPixmap(QIcon(QStringLiteral(":/images/LogoIcon.svg")).pixmap(QSize(64, 64)));
    auto *name = new QLabel(home);
    name->setTextFormat(Qt::PlainText);
    name->setText(BrandMark::schoolName());
    QFont font = name->font();
    // 1.6 times the label's font size, e.g. 10 pt becomes 16 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    name->setFont(font);

    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(logo);
    row->addWidget(name);
    row->addStretch();
    auto *layout = new QVBoxLayout(home);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return home;
}
