#include "app/StartupProbe.h"

#include <QApplication>
#include <QWidget>

// The floor of the start-up benchmark: a Qt Widgets window and nothing else.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 700);
    reportFirstShown(window);
    window.show();
    return app.exec();
}
