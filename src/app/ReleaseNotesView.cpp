/*
 * Builds a scrolling page from a static table of version notes, newest at the top. Each version
 * becomes its own section: a bold, enlarged title followed by smaller bullet lines, with a stretch
 * after the last section. Showing the page writes the fixed seen version to the settings, and it
 * does so on every show.
 */
#include "app/ReleaseNotesView.h"

#include "app/BulletLabel.h"
#include "client/SettingsKeys.h"

#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString ReleaseNotesView::seenVersion()
{
    return QStringLiteral("2.2.0");
}

const QList<ReleaseNotesView::UpdateVersion> &ReleaseNotesView::updateVersions()
{
    // A function-local static, so the table and its ids are made once, on the first call, and
    // shared by every later page.
    static const QList<UpdateVersion> versions{
        {QUuid::createUuid(), QStringLiteral("2.2.1"),
         {QStringLiteral("신청 시작 10초 전부터 구역 창에 남은 시간이 표시됩니다."),
          QStringLiteral("타이머에 애니메이션 효과 적용")}},
        {QUuid::createUuid(), QStringLiteral("2.2.0"),
         {QStringLiteral("도서관에서 쓸 수 있는 학생증의 바코드를 볼 수 있는 기능을 추가했습니다."),
          QStringLiteral("주말에 아침 메뉴가 표시되는 시간을 연장했습니다.")}},
        {QUuid::createUuid(), QStringLiteral("2.1.1"),
         {QStringLiteral("업데이트 내역 페이지를 추가했습니다."), QStringLiteral("신청 취소 기능을 추가했습니다."),
          QStringLiteral("이제 알림 항목을 스와이프해 삭제할 수 있습니다.")}},
    };
    return versions;
}

ReleaseNotesView::ReleaseNotesView(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("업데이트 내역"));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    for (const UpdateVersion &version : updateVersions()) {
        auto *section = new QWidget(content);
        // Gives each section a findable name built from its title, e.g. "version-2.2.1".
        section->setObjectName(QStringLiteral("version-") + version.versionTitle);
        auto *block = new QVBoxLayout(section);
        block->setContentsMargins(0, 5, 0, 5);
        block->setSpacing(5);

        QLabel *title = plainLabel(version.versionTitle, section);
        title->setObjectName(QStringLiteral("versionTitle"));
        QFont headline = title->font();
        headline.setBold(true);
        // 15% above the label's own size; e.g. 10 pt becomes 11.5 pt.
        headline.setPointSizeF(headline.pointSizeF() * 1.15);
        title->setFont(headline);
        block->addWidget(title);
        block->addSpacing(2);

        for (const QString &update : version.updates) {
            auto *text = new BulletLabel(update, section);
            text->setObjectName(QStringLiteral("update"));
            QFont subheadline = text->font();
            // 7% below the label's own size; e.g. 10 pt becomes 9.3 pt.
            subheadline.setPointSizeF(subheadline.pointSizeF() * 0.93);
            text->setFont(subheadline);
            block->addWidget(text);
        }
        list->addWidget(section);
    }
    // Keeps the sections packed at the top when the page is taller than the notes.
    list->addStretch();
}

void ReleaseNotesView::markSeen()
{
    Settings::checkedVersion.set(seenVersion());
}

void ReleaseNotesView::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the store write, so showing the page again after it was
    // hidden records the version again.
    QWidget::showEvent(event);
    markSeen();
}
