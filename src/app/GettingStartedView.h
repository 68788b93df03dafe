#pragma once

#include <QWidget>

// The introduction shown after the first sign-in, until the user finishes it. (For now its title and
// the button that ends it.)
class GettingStartedView : public QWidget {
    Q_OBJECT
public:
    explicit GettingStartedView(QWidget *parent = nullptr);
};
