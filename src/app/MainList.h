#pragma once

#include <QWidget>

class QLabel;
class UserService;

// The window's content once a user is signed in. (For now the user's name and a sign-out button.)
class MainList : public QWidget {
    Q_OBJECT
public:
    explicit MainList(UserService &userService, QWidget *parent = nullptr);

private:
    void showUser();

    UserService &m_userService;
    QLabel *m_userLabel;
};
