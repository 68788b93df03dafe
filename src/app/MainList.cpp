#include "app/MainList.h"

#include "client/UserService.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MainList::MainList(UserService &userService, QWidget *parent)
    : QWidget(parent), m_userService(userService), m_userLabel(new QLabel(this))
{
    setWindowTitle(QStringLiteral("자른고등학교"));
    m_userLabel->setObjectName(QStringLiteral("userLabel"));
    m_userLabel->setTextFormat(Qt::PlainText);
    auto *logout = new QPushButton(QStringLiteral("로그아웃"), this);
    logout->setObjectName(QStringLiteral("logoutButton"));
    connect(logout, &QPushButton::clicked, &m_userService, &UserService::logout);
    connect(&m_userService, &UserService::userChanged, this, &MainList::showUser);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_userLabel, 0, Qt::AlignHCenter);
    layout->addWidget(logout, 0, Qt::AlignHCenter);
    layout->addStretch();
    showUser();
}

void MainList::showUser()
{
    const auto &user = m_userService.user();
    m_userLabel->setText(user ? user->name : QStringLiteral("불러오는 중..."));
}
