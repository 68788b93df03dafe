#include <QCoreApplication>

// The floor of the second-launch benchmark: a Qt program that starts and ends.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
