#pragma once

#include <QWidget>

// The feature pages' loading view: a busy indicator and the caption "불러오는 중...".
class LoadingPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPlaceholder(QWidget *parent = nullptr);
};
