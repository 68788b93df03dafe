// The program's entry. A later launch only hands its link to the running window and ends, so that is
// done here with nothing but QtCore and QtDBus loaded; the window side of the program (and the Qt
// libraries it needs) is a library loaded only when this launch is the one to run the app.
#include "platform/LinkHandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>

namespace {

// Hands the links over to a running instance, if there is one.
LinkHandOver::Result handOver(const QStringList &links)
{
    // A connection of its own, closed before the application object goes: the process's shared bus
    // connection must first be made under the window's QApplication, or it never delivers calls to it.
    const QString connectionName = QStringLiteral("zarnapp-hand-over");
    LinkHandOver::Result result = LinkHandOver::Result::NoInstance;
    {
        LinkHandOver handOver(LinkHandOver::defaultServiceName(),
                              QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
        result = handOver.handOver(links);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
}

// Installed: beside the web library in the library folder; build tree: "lib" beside the program.
QString windowLibrary()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("libzarnapp_gui.so");
    for (const QString &file : {QDir::cleanPath(programDir.filePath(QStringLiteral(ZARNAPP_LIBRARY_RELDIR "/") + name)),
                                programDir.filePath(QStringLiteral("lib/") + name)}) {
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QByteArray library;
    {
        QCoreApplication app(argc, argv);
        const QStringList links = LinkHandOver::linksIn(QCoreApplication::arguments().mid(1));
        switch (handOver(links)) {
        case LinkHandOver::Result::Delivered:
            return 0;
        case LinkHandOver::Result::Unanswered:
            // Never a second window beside the running one; the links are printed so nothing is lost.
            LinkHandOver::reportUnanswered(links);
            return 1;
        case LinkHandOver::Result::NoInstance:
            break;
        }
        library = QFile::encodeName(windowLibrary());
    }
    void *handle = library.isEmpty() ? nullptr : ::dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char **);
    const auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, "zarnapp_gui_main")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "zarnapp: 앱 화면 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요.\n  %s\n",
                     library.isEmpty() ? "libzarnapp_gui.so not found" : ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}
