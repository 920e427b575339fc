// isdn-ta-cli's console: stop requests raised for real (SIGINT and SIGTERM; on Windows the
// console's Ctrl-C and Ctrl-Break events) reach the main thread one by one through its
// event loop, and text goes out as UTF-8 to a file, which is no terminal.

#include "platform/StopRequests.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

// Only the names of the descriptor calls differ.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// Ends an event loop that waits for requests that never come; never reached when they do.
constexpr int GiveUpMs = 10000;

// A request as a user makes it: Ctrl-C, then SIGTERM where there is one. (Windows' Ctrl-C
// twice: wine generates no Ctrl-Break for a console's processes.)
bool raiseRequest(int which) {
#ifdef _WIN32
    Q_UNUSED(which);
    return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
    return std::raise(which == 0 ? SIGINT : SIGTERM) == 0;
#endif
}

}  // namespace

TEST(StopRequests, EachRequestReachesTheMainThreadFromItsEventLoop) {
    int argc = 1;
    char name[] = "cli_console_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::vector<Qt::HANDLE> calledOn;
    bool loopRunning = false;
    bool calledOutsideLoop = false;
#ifdef _WIN32
    // The console's events need a console of the process's own: under a test runner it
    // has none, or one that takes no events (wine's for a process without a terminal).
    ::FreeConsole();
    ::AllocConsole();
#endif
    {
        platform::StopRequests requests([&] {
            calledOutsideLoop = calledOutsideLoop || !loopRunning;
            calledOn.push_back(QThread::currentThreadId());
            if (calledOn.size() == 2) QCoreApplication::exit(0);
        });
        ASSERT_TRUE(requests.catching());
        ASSERT_TRUE(raiseRequest(0));
        ASSERT_TRUE(raiseRequest(1));
        QTimer::singleShot(GiveUpMs, &app, [] { QCoreApplication::exit(1); });
        loopRunning = true;
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the requests did not arrive";
        requests.workEnded();
    }
    ASSERT_EQ(calledOn.size(), 2u);
    EXPECT_EQ(calledOn[0], mainThread);
    EXPECT_EQ(calledOn[1], mainThread);
    EXPECT_FALSE(calledOutsideLoop) << "a request was handled before the event loop ran, inside the raise";
}

TEST(Terminal, TextGoesOutAsUtf8ToAFileThatIsNoTerminal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    const QString text = QStringLiteral("Grüße, 5 € – COM3\n");

    std::fflush(stderr);
    const int saved = ::dup(::fileno(stderr));
    ASSERT_GE(saved, 0);
    bool terminal = true;
    int columns = -1;
    bool escapes = true;
    {
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(file, nullptr);
        ::dup2(::fileno(file), ::fileno(stderr));
        std::fclose(file);
        platform::Terminal console;
        terminal = console.isTerminal(platform::StdStream::Error);
        columns = console.columns(platform::StdStream::Error);
        escapes = console.takeEscapes(platform::StdStream::Error);
        platform::writeText(platform::StdStream::Error, text);
    }
    ::dup2(saved, ::fileno(stderr));
    ::close(saved);

    EXPECT_FALSE(terminal);
    EXPECT_EQ(columns, 0);
    EXPECT_FALSE(escapes);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The line's end is the system's (CR LF on Windows); the text before it UTF-8 whatever
    // the system's code page.
    EXPECT_TRUE(bytes.startsWith(text.chopped(1).toUtf8())) << bytes.toHex().toStdString();
    EXPECT_TRUE(bytes.endsWith('\n'));
    EXPECT_LE(bytes.size(), text.toUtf8().size() + 1);
}
