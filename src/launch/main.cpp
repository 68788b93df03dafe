// The program's entry. A later launch only hands its link to the running window and ends, so that is
// done here with nothing but QtCore loaded (and QtDBus when there is a session bus); the window side of
// the program (and the Qt libraries it needs) is a library loaded only when this launch is the one to
// run the app.
#include "platform/ClaimLock.h"
#include "platform/LinkHandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>
#include <future>
#include <thread>

namespace {

// Installed: the program's libraries folder (beside the web library); build tree: "lib" beside the
// program.
QString libraryPath(const QString &name)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &file : {QDir::cleanPath(programDir.filePath(QStringLiteral(ZARNAPP_LIBRARY_RELDIR "/") + name)),
                                programDir.filePath(QStringLiteral("lib/") + name)}) {
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

// `binding` is RTLD_NOW or RTLD_LAZY: the window library, built with this program, binds its functions
// as they are first called, so the first window does not wait for the thousands it never calls.
void *load(const QString &path, int binding = RTLD_NOW)
{
    return path.isEmpty() ? nullptr : ::dlopen(QFile::encodeName(path).constData(), binding | RTLD_LOCAL);
}

// Reads the font configuration (some thousand lines of XML and the font caches) on a thread of its own
// while the window library loads: the first window's text needs it, and neither waits for the other.
// fontconfig is loaded by that thread before the window library is (which then finds it loaded), and
// the thread is joined before the window side starts, so fontconfig is never used by two threads at once.
class FontConfigReader {
public:
    FontConfigReader()
    {
        std::promise<void> loaded;
        std::future<void> isLoaded = loaded.get_future();
        m_thread = std::thread([loaded = std::move(loaded)]() mutable {
            void *library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
            loaded.set_value();
            using Init = int (*)();
            if (const auto init = library ? reinterpret_cast<Init>(::dlsym(library, "FcInit")) : nullptr)
                init();
        });
        isLoaded.wait();
    }
    ~FontConfigReader() { m_thread.join(); }
    FontConfigReader(const FontConfigReader &) = delete;
    FontConfigReader &operator=(const FontConfigReader &) = delete;

private:
    std::thread m_thread;
};

// Hands the links over to a running instance, if there is one: on the session bus when one is
// reached and has it, else over the running instance's socket. Should the bus library not load, the socket is
// tried, and the window side's own claim still finds an instance on the bus.
LinkHandOver::Result handOver(const QStringList &links)
{
    // The running instance holds this lock for its whole life: found free, none runs, and the launch
    // goes straight to its window without a bus connection or a socket. Anything unclear is asked as
    // before; an instance without the lock (an older one) is still found by the window side's claim.
    if (ClaimLock::probe(LinkHandOver::runningPathFor(LinkHandOver::defaultServiceName())) == ClaimLock::Holder::None)
        return LinkHandOver::Result::NoInstance;
    if (LinkHandOver::sessionBusMayExist()) {
        using OnBus = int (*)(const QStringList &);
        void *library = load(libraryPath(QStringLiteral("libzarnapp_bus.so")));
        const auto onBus = library ? reinterpret_cast<OnBus>(::dlsym(library, "zarnapp_hand_over_on_bus")) : nullptr;
        const int result = onBus ? onBus(links) : -1;
        if (result >= 0 && LinkHandOver::Result(result) != LinkHandOver::Result::NoInstance)
            return LinkHandOver::Result(result);
    }
    // Every instance listens on its socket, also one started without this session bus.
    return LinkHandOver(LinkHandOver::defaultServiceName()).overSocket(links);
}

} // namespace

int main(int argc, char *argv[])
{
    QString windowLibrary;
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
        case LinkHandOver::Result::NotTaken:
            LinkHandOver::reportNotTaken(links);
            return 1;
        case LinkHandOver::Result::NoInstance:
            break;
        }
        windowLibrary = libraryPath(QStringLiteral("libzarnapp_gui.so"));
    }
    void *handle = nullptr;
    {
        const FontConfigReader fonts;
        handle = load(windowLibrary, RTLD_LAZY);
    }
    using Entry = int (*)(int, char **);
    const auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, "zarnapp_gui_main")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "zarnapp: 앱 화면 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요.\n  %s\n",
                     windowLibrary.isEmpty() ? "libzarnapp_gui.so not found" : ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}
