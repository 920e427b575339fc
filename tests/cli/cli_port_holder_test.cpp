// Who holds a busy port: lock files as their writers write them (a temporary lock
// directory), and a real child process holding a pseudo-terminal open.

#include "serial/PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks how the holder of a busy serial port is worked out and worded, from the pid in a lock
// file or from the processes that have the device open. A pseudo-terminal stands in for the port
// and a spawned "sleep" for the program that holds it, so pids and device paths are real ones. The
// lock directory is passed in as a temporary one, which keeps the machine's own locks out of most
// answers. A child must be started before its pid is written to a lock, and ended before a test
// can expect its hold to be gone.
extern char** environ;

namespace {

using platform::describePortHolder;

// A child process ("sleep") for as long as the test needs it, its standard input the given
// file when one is given. posix_spawn returns once the program runs, so the file is open.
class Child {
public:
    // O_NOCTTY keeps the child from gaining the pseudo-terminal as its controlling terminal.
    // Without a path the child inherits the test's own standard input and so does not hold the
    // device.
    explicit Child(const QByteArray& stdinPath = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stdinPath.isEmpty()) posix_spawn_file_actions_addopen(&actions, 0, stdinPath.constData(), O_RDONLY | O_NOCTTY, 0);
        char program[] = "sleep";
        // Long enough for any test here, yet a child left behind by a crashed run still goes away
        // by itself.
        char seconds[] = "120";
        char* argv[] = {program, seconds, nullptr};
        // posix_spawnp returns an error number, and the pid is unspecified after a failure; -1
        // lets the tests' pid checks and end() recognise it.
        if (posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void end() {
        // Makes a second call harmless, such as the destructor's after an explicit end(). It also
        // matters for -1 itself: kill(-1, SIGKILL) would hit every process this user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // waitpid has reaped the child by now, so not even a zombie carries this pid, and its
        // descriptors are closed. The number is kept for tests that need a stale one.
        ended_ = pid_;
        pid_ = -1;
    }
    pid_t ended() const { return ended_; }

private:
    pid_t pid_ = -1;
    pid_t ended_ = -1;
};

// A pseudo-terminal whose slave side nobody but the test's children holds.
class Pty {
public:
    // The master stays open for the object's lifetime because the slave's path goes away with it.
    // The slave is closed at once, or this process would itself hold the device. If openpty fails,
    // path() stays empty.
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            path_ = name;
            ::close(slave);
        }
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const QByteArray& path() const { return path_; }

private:
    int master_ = -1;
    QByteArray path_;
};

QString heldBySleep(pid_t pid) { return QStringLiteral("held by sleep (pid %1)").arg(pid); }

// The file is closed, and so flushed, on return; callers can look it up straight away. A failed
// ASSERT leaves just this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Four bytes in the machine's own order: 812 is 0x32C, so 2C 03 00 00 on a little-endian machine.
QByteArray binaryPid(std::int32_t pid) {
    QByteArray bytes(int(sizeof pid), '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

TEST(PortHolder, LockFileContentAsItsWritersWriteIt) {
    struct Case {
        const char* what;
        QByteArray content;
        qint64 pid;
    };
    // A pid of 0 means that the content names no process. The noise is given its length explicitly
    // and is one byte too long for a binary pid.
    const Case cases[] = {
        {"HDB UUCP, padded", "       812\n", 812},
        {"bare number", "812", 812},
        {"Qt: pid, program, host", "4711\nisdn-ta-tool\nbench\n", 4711},
        {"binary int", binaryPid(812), 812},
        {"blanks around", "  77  \n", 77},
        {"empty", "", 0},
        {"words", "not a lock\n", 0},
        {"zero", "0\n", 0},
        {"negative", "-5\n", 0},
        {"negative binary", binaryPid(-5), 0},
        {"five bytes of noise", QByteArray("\x01\x02\x03\x04\x05", 5), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::lockFilePid(c.content), c.pid) << c.what;
}

TEST(PortHolder, LockFileNamesOfADevice) {
    struct Case {
        QString device;
        QStringList names;
    };
    // The names are compared in order: first the file name alone, then the path without "/dev/"
    // and with each slash as an underscore. For ttyS0 both give the same name, which is listed
    // once. Outside /dev the leading slash becomes an underscore too.
    const Case cases[] = {
        {QStringLiteral("/dev/ttyS0"), {QStringLiteral("LCK..ttyS0")}},
        {QStringLiteral("/dev/pts/3"), {QStringLiteral("LCK..3"), QStringLiteral("LCK..pts_3")}},
        {QStringLiteral("/nonexistent/ttyTA"), {QStringLiteral("LCK..ttyTA"), QStringLiteral("LCK.._nonexistent_ttyTA")}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::lockFileNames(c.device), c.names) << c.device.toStdString();

    // A link (ta-sim's, /dev/serial/by-id/...) also stands for the device it points to.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyLINK"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    // Checked with contains() because the link's full path, which varies with the temporary
    // directory, may add a name of its own.
    const QStringList names = platform::lockFileNames(link);
    EXPECT_TRUE(names.contains(QStringLiteral("LCK..ttyLINK"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("LCK..null"))) << names.join(QLatin1Char(' ')).toStdString();
}

TEST(PortHolder, ALiveProcessNamedByTheLockFileHoldsThePort) {
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    Pty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    const QString device = QString::fromLocal8Bit(pty.path());
    // Started without the device, so just the lock file can lead to this process.
    Child holder;
    ASSERT_GT(holder.pid(), 0);

    struct Case {
        const char* what;
        QString name;
        QByteArray content;
    };
    const Case cases[] = {
        {"ASCII, the device's file name", QStringLiteral("LCK..") + QFileInfo(device).fileName(),
         QByteArray::number(holder.pid()).rightJustified(10, ' ') + '\n'},
        {"Qt's name and content", QStringLiteral("LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')),
         QByteArray::number(holder.pid()) + "\nsleep\nhost\n"},
        {"binary", QStringLiteral("LCK..") + QFileInfo(device).fileName(), binaryPid(holder.pid())},
    };
    for (const Case& c : cases) {
        // Removes the directory itself, hence the mkpath. A lock left from the case before could
        // otherwise answer for this one.
        QDir(locks.path()).removeRecursively();
        QDir().mkpath(locks.path());
        writeFile(locks.filePath(c.name), c.content);
        EXPECT_EQ(describePortHolder(device, {locks.path()}), heldBySleep(holder.pid())) << c.what;
    }
}

TEST(PortHolder, ALockOfAProcessGoneOrOfThisOneTellsNothing) {
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    Pty pty;
    const QString device = QString::fromLocal8Bit(pty.path());
    const QString lockFile = locks.filePath(QStringLiteral("LCK..") + QFileInfo(device).fileName());

    Child gone;
    gone.end();
    writeFile(lockFile, QByteArray::number(gone.ended()) + '\n');
    EXPECT_EQ(describePortHolder(device, {locks.path()}), QString());
    // The test's own pid is alive, so this differs from the stale lock above: a process is not
    // reported as the holder to itself.
    writeFile(lockFile, QByteArray::number(::getpid()) + '\n');
    EXPECT_EQ(describePortHolder(device, {locks.path()}), QString());

    // A stale lock leaves the word to the process list.
    Child holder(pty.path());
    ASSERT_GT(holder.pid(), 0);
    writeFile(lockFile, QByteArray::number(gone.ended()) + '\n');
    EXPECT_EQ(describePortHolder(device, {locks.path()}), heldBySleep(holder.pid()));
}

TEST(PortHolder, TheProcessListTellsWhoHasTheDeviceOpen) {
    QTemporaryDir locks;  // empty: no lock file
    ASSERT_TRUE(locks.isValid());
    Pty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    const QString device = QString::fromLocal8Bit(pty.path());

    // The test has the master side open here, which must not count as holding the device.
    EXPECT_EQ(describePortHolder(device, {locks.path()}), QString()) << "nobody holds it yet";
    Child holder(pty.path());
    ASSERT_GT(holder.pid(), 0);
    EXPECT_EQ(describePortHolder(device, {locks.path()}), heldBySleep(holder.pid()));

    // Through a link to the device, as ta-sim's or udev's stable names are.
    const QString link = locks.filePath(QStringLiteral("ttyTA"));
    ASSERT_TRUE(QFile::link(device, link));
    EXPECT_EQ(describePortHolder(link, {locks.path()}), heldBySleep(holder.pid()));

    Child second(pty.path());
    ASSERT_GT(second.pid(), 0);
    // Holders are expected in ascending pid order. Pids can wrap around, so the child started
    // later need not have the higher one.
    const pid_t first = std::min(holder.pid(), second.pid()), last = std::max(holder.pid(), second.pid());
    EXPECT_EQ(describePortHolder(device, {locks.path()}),
              QStringLiteral("held by sleep (pid %1), sleep (pid %2)").arg(first).arg(last));

    holder.end();
    second.end();
    EXPECT_EQ(describePortHolder(device, {locks.path()}), QString()) << "let go";
    EXPECT_EQ(describePortHolder(QStringLiteral("/nonexistent/ttyNONE"), {locks.path()}), QString());
    EXPECT_EQ(describePortHolder(QString(), {locks.path()}), QString());
}

TEST(PortHolder, AnOpenFailureGainsItsHolder) {
    Pty pty;
    const QString device = QString::fromLocal8Bit(pty.path());
    const QString failure = QStringLiteral("Device or resource busy (is another program using it?)");
    EXPECT_EQ(platform::withPortHolder(QString(), device), QString()) << "a port that opened";
    EXPECT_EQ(platform::withPortHolder(failure, device), failure) << "nobody to name";
    Child holder(pty.path());
    // The child must be running before the next call, since the holder is looked up at that
    // moment: the same failure text came back unchanged while nobody had the device open.
    ASSERT_GT(holder.pid(), 0);
    EXPECT_EQ(platform::withPortHolder(failure, device), failure + QStringLiteral("; ") + heldBySleep(holder.pid()));
}

}  // namespace
