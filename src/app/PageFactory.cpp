#include "app/PageFactory.h"

#include "app/BrandMark.h"
#include "app/FeedbackView.h"
#include "app/HelpView.h"
#include "app/ReleaseNotesView.h"
#include "app/SettingsView.h"
#include "app/WebModule.h"
#include "app/signin/UserInfoView.h"
#include "campus/MealView.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWindowTitle(text);
    return label;
}

// A page whose screen is not part of the app yet: its title and nothing else.
PageFactory::Builder titleOnly(const QString &title)
{
    return [title](const PageContext &, QWidget *parent) {
        QLabel *page = plainLabel(title, parent);
        page->setObjectName(QStringLiteral("placeholderPage"));
        return page;
    };
}

// One line per page.
const QHash<QString, PageFactory::Builder> &pages()
{
    static const QHash<QString, PageFactory::Builder> table{
        {QStringLiteral("noti"), titleOnly(QStringLiteral("알림"))},
        {QStringLiteral("penalty"), titleOnly(QStringLiteral("벌점 확인"))},
        {QStringLiteral("reserve"), titleOnly(QStringLiteral("자습 신청"))},
        {QStringLiteral("out"), titleOnly(QStringLiteral("외출 신청"))},
        {QStringLiteral("meal"),
         [](const PageContext &c, QWidget *parent) { return new MealView(c.webView, parent); }},
        {QStringLiteral("user"),
         [](const PageContext &c, QWidget *parent) { return new UserInfoView(c.userService, parent); }},
        {QStringLiteral("setting"), [](const PageContext &, QWidget *parent) { return new SettingsView(parent); }},
        {QStringLiteral("wiki"), [](const PageContext &, QWidget *parent) { return new HelpView(parent); }},
        {QStringLiteral("feedback"), [](const PageContext &, QWidget *parent) { return new FeedbackView(parent); }},
        {QStringLiteral("dorm"), titleOnly(QStringLiteral("기숙사 신청"))},
        {QStringLiteral("release-note"),
         [](const PageContext &, QWidget *parent) { return new ReleaseNotesView(parent); }},
    };
    return table;
}

} // namespace

QWidget *PageFactory::makePage(const std::optional<QString> &tag, const PageContext &context, QWidget *parent)
{
    if (!tag || *tag == QStringLiteral("home"))
        return makeHome(parent);
    const auto builder = pages().constFind(*tag);
    if (builder == pages().cend()) {
        QLabel *unknown = plainLabel(*tag, parent);
        unknown->setObjectName(QStringLiteral("unknownPage"));
        return unknown;
    }
    return (*builder)(context, parent);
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
    logo->setPixmap(QIcon(QStringLiteral(":/images/LogoIcon.svg")).pixmap(QSize(64, 64)));
    auto *name = new QLabel(home);
    name->setTextFormat(Qt::PlainText);
    name->setText(BrandMark::schoolName());
    QFont font = name->font();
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
