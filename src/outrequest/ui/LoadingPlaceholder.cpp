/*
 * Builds a fixed loading row: an indeterminate progress bar and a caption, centred by a stretch on
 * each side.
 */
#include "outrequest/ui/LoadingPlaceholder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

LoadingPlaceholder::LoadingPlaceholder(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingPlaceholder"));
    auto *spinner = new QProgressBar(this);
    // A 0..0 range makes the bar animate without a percentage.
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    auto *caption = new QLabel(QStringLiteral("불러오는 중..."), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setContentsMargins(8, 8, 8, 8);
    auto *row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(spinner);
    row->addWidget(caption);
    row->addStretch();
}
