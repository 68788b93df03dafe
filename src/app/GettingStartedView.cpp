#include "app/GettingStartedView.h"

#include "client/SettingsKeys.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

GettingStartedView::GettingStartedView(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("처음 실행 페이지"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(28);
    font.setBold(true);
    title->setFont(font);
    auto *finish = new QPushButton(QStringLiteral("확인"), this);
    finish->setObjectName(QStringLiteral("finishButton"));
    connect(finish, &QPushButton::clicked, this, [] { Settings::showGettingStarted.set(false); });
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(finish, 0, Qt::AlignHCenter);
    layout->addStretch();
}
