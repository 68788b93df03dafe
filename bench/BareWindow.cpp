#include "app/StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// The floor of the start-up benchmark: a Qt Widgets window and nothing else. With "--korean-text" it
// shows a line of Korean text in the regular and in the bold face, as the app's first window does (its
// menus, and the school's name on the launch screen), so both load the same fonts.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    if (QApplication::arguments().contains(QStringLiteral("--korean-text"))) {
        auto *layout = new QVBoxLayout(&window);
        auto *title = new QLabel(QStringLiteral("학교 이름"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        layout->addWidget(new QLabel(QStringLiteral("파일 도움말")));
    }
    window.resize(1000, 700);
    reportFirstShown(window);
    window.show();
    return app.exec();
}
