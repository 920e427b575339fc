// File names on isdn-ta-cli's command line that are not UTF-8 (POSIX only: a Windows
// command line arrives as UTF-16, exactly). Qt decodes such a byte as U+FFFD, whose UTF-8
// names another file: the name is opened by the bytes the user gave, and shown with those
// bytes as \xNN. Beside each such file the tests put a decoy, the file that Qt's decoding
// would name, so that reaching the wrong one shows.

#include "cli/DialogueLog.h"
#include "platform/CommandLineFiles.h"
#include "platform/Terminal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using platform::CommandLineFile;

namespace {

constexpr auto Read = CommandLineFile::Use::Read;
constexpr auto Write = CommandLineFile::Use::Write;

// What Qt's decoding of the byte 0xFF comes back as, encoded again: U+FFFD.
constexpr char Replacement[] = "\xef\xbf\xbd";

bool existsByBytes(const QByteArray& name) {
    struct stat info {};
    return ::stat(name.constData(), &info) == 0;
}

void writeByBytes(const QByteArray& name, const QByteArray& content) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

QByteArray readByBytes(const QByteArray& name) {
    QByteArray content;
    const int fd = ::open(name.constData(), O_RDONLY);
    if (fd < 0) return "(cannot be opened)";
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, qsizetype(n));
    ::close(fd);
    return content;
}

QByteArray readPath(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be opened)");
}

class Folder {
public:
    Folder() { EXPECT_TRUE(dir_.isValid()); }
    QByteArray bytes(const QByteArray& name) const { return QFile::encodeName(dir_.path()) + '/' + name; }
    QString text(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// A firmware file the checks pass: lines that end in CR LF, within the line buffer.
QByteArray firmwareText(int lines) {
    QByteArray text = "S00F000069736474612D636C692E7337D1\r\n";
    for (int i = 1; i < lines; ++i) text += "S1130000000102030405060708090A0B0C0D0E0F" + QByteArray::number(10 + i) + "\r\n";
    return text;
}

struct CliRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// isdn-ta-cli with args exactly as bytes: QProcess would pass them as UTF-8 of QStrings,
// which cannot carry them. Its output goes to files in folder, its input is empty.
CliRun runCli(const std::vector<QByteArray>& args, const Folder& folder) {
    const QByteArray outName = folder.bytes("stdout.txt");
    const QByteArray errName = folder.bytes("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(CLI_PATH)};
    for (const QByteArray& arg : args) argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    CliRun run;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "isdn-ta-cli did not start";
    if (spawned != 0) return run;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readByBytes(outName);
    run.err = readByBytes(errName);
    return run;
}

// No TA is asked: a device path that does not exist fails its port at once, after the
// checks of the files.
constexpr char NoDevice[] = "/nonexistent/isdn-names-tty";

}  // namespace

TEST(CliFileNames, AUtf8NameIsUsedAsItIs) {
    Folder folder;
    for (const QString& name : {folder.text("fw.s37"), folder.text(QStringLiteral("grüße €.s37")), QStringLiteral("relative.log")}) {
        for (const CommandLineFile::Use use : {Read, Write}) {
            const CommandLineFile file(name, name.toUtf8(), use);
            EXPECT_EQ(file.path(), name);
            EXPECT_EQ(file.shown(), name);
            EXPECT_EQ(file.shownAbsolute(), QFileInfo(name).absoluteFilePath());
            EXPECT_TRUE(file.error().isEmpty()) << file.error().toStdString();
            EXPECT_FALSE(file.byDescriptor());
            EXPECT_EQ(file.shownIn(QStringLiteral("cannot open ") + name), QStringLiteral("cannot open ") + name);
            // Its opening is left to the program's usual code: nothing is created here.
            EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
        }
    }
}

TEST(CliFileNames, ANameThatIsNotUtf8ReachesTheFileItNames) {
    Folder folder;
    const QByteArray name = folder.bytes("fw\xff.s37");
    writeByBytes(name, "the file named");
    writeByBytes(folder.bytes(QByteArray("fw") + Replacement + ".s37"), "the decoy");

    QString path;
    {
        const CommandLineFile file(QString::fromLocal8Bit(name), name, Read);
        ASSERT_TRUE(file.error().isEmpty()) << file.error().toStdString();
        EXPECT_TRUE(file.byDescriptor());
        path = file.path();
        EXPECT_TRUE(path.startsWith(QLatin1String("/proc/self/fd/"))) << path.toStdString();
        // Every reader starts at the beginning: the checks, the facts and the transfer each
        // read the whole file.
        EXPECT_EQ(readPath(path), "the file named");
        EXPECT_EQ(readPath(path), "the file named");
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).size(), 14);

        const QString shown = folder.text(QStringLiteral("fw\\xff.s37"));
        EXPECT_EQ(file.shown(), shown);
        EXPECT_EQ(file.shownAbsolute(), shown);
        EXPECT_EQ(file.shownIn(QStringLiteral("File \"%1\" cannot be read (%1)").arg(path)),
                  QStringLiteral("File \"%1\" cannot be read (%1)").arg(shown));
        // Another descriptor's path is left alone.
        EXPECT_EQ(file.shownIn(path + QLatin1Char('7')), path + QLatin1Char('7'));
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the descriptor was left open";
}

TEST(CliFileNames, AMissingFileIsNamedWithItsBytesEscaped) {
    Folder folder;
    const QByteArray name = folder.bytes("nope\xff.s37");
    writeByBytes(folder.bytes(QByteArray("nope") + Replacement + ".s37"), "the decoy");
    const CommandLineFile file(QString::fromLocal8Bit(name), name, Read);
    EXPECT_TRUE(file.path().isEmpty());
    EXPECT_FALSE(file.byDescriptor());
    EXPECT_TRUE(file.missing());
    EXPECT_FALSE(file.error().isEmpty());
    EXPECT_EQ(file.shown(), folder.text(QStringLiteral("nope\\xff.s37")));
}

// Each byte that is not part of a UTF-8 sequence is escaped, the sequences around it kept.
TEST(CliFileNames, TheNameShownEscapesEveryByteThatIsNotUtf8) {
    struct Case {
        QByteArray name;
        QString shown;
    };
    const Case cases[] = {
        {"x\xff", QStringLiteral("x\\xff")},
        {"caf\xc3\xa9\x80", QStringLiteral("café\\x80")},                         // a stray continuation byte
        {"\xc0\xaf.s37", QStringLiteral("\\xc0\\xaf.s37")},                      // an overlong '/'
        {"\xed\xa0\x80", QStringLiteral("\\xed\\xa0\\x80")},                     // a surrogate
        {"\xf4\x90\x80\x80", QStringLiteral("\\xf4\\x90\\x80\\x80")},            // past U+10FFFF
        {"\xe2\x82" "end", QStringLiteral("\\xe2\\x82end")},                    // cut short
        {"\xe2\x82\xac\xfe", QStringLiteral("€\\xfe")},
        {"\xf0\x9f\x93\x9f\xff", QStringLiteral("\U0001F4DF\\xff")},
    };
    Folder folder;
    for (const Case& c : cases) {
        const QByteArray name = folder.bytes(c.name);
        const CommandLineFile file(QString::fromLocal8Bit(name), name, Read);
        EXPECT_EQ(file.shown(), folder.text(c.shown)) << c.name.toHex().toStdString();
        EXPECT_TRUE(file.missing()) << c.name.toHex().toStdString();
    }
}

TEST(CliFileNames, AnOutputNameThatIsNotUtf8CreatesExactlyThatFile) {
    Folder folder;
    const QByteArray name = folder.bytes("log_\xff.txt");
    const QByteArray decoy = folder.bytes(QByteArray("log_") + Replacement + ".txt");
    {
        const CommandLineFile file(QString::fromLocal8Bit(name), name, Write);
        ASSERT_TRUE(file.error().isEmpty()) << file.error().toStdString();
        EXPECT_EQ(file.shown(), folder.text(QStringLiteral("log_\\xff.txt")));
        QFile log;
        QString error;
        ASSERT_TRUE(platform::openOutputFile(log, file.path(), error)) << error.toStdString();
        ASSERT_EQ(log.write("one line\n"), 9);
        log.close();
    }
    EXPECT_EQ(readByBytes(name), "one line\n");
    EXPECT_FALSE(existsByBytes(decoy));

    // A log there already is emptied, as any log is.
    writeByBytes(name, "an earlier run");
    const CommandLineFile again(QString::fromLocal8Bit(name), name, Write);
    ASSERT_TRUE(again.error().isEmpty()) << again.error().toStdString();
    EXPECT_EQ(readByBytes(name), "");
}

TEST(CliFileNames, AnOutputNameThatCannotBeCreatedSaysWhy) {
    Folder folder;
    const QByteArray fifo = folder.bytes("fifo\xff");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // No program reads it: refused at once rather than waited for.
    const CommandLineFile toFifo(QString::fromLocal8Bit(fifo), fifo, Write);
    EXPECT_EQ(toFifo.error(), QStringLiteral("it is a FIFO that no program reads"));
    EXPECT_TRUE(toFifo.path().isEmpty());

    const QByteArray inMissingFolder = folder.bytes("gone\xff/log.txt");
    const CommandLineFile nowhere(QString::fromLocal8Bit(inMissingFolder), inMissingFolder, Write);
    EXPECT_FALSE(nowhere.error().isEmpty());
    EXPECT_TRUE(nowhere.missing());
    EXPECT_FALSE(existsByBytes(folder.bytes("gone\xff")));
}

// The session words the file by the path it reads; the log names it as its user did.
TEST(CliFileNames, TheLogNamesTheFileAsGiven) {
    Folder folder;
    const QByteArray name = folder.bytes("fw\xff.s37");
    writeByBytes(name, "S0\r\n");
    const CommandLineFile firmware(QString::fromLocal8Bit(name), name, Read);
    ASSERT_TRUE(firmware.byDescriptor()) << firmware.error().toStdString();
    const QString logName = folder.text(QStringLiteral("dialogue.log"));
    {
        cli::DialogueLog log;
        QString error;
        ASSERT_TRUE(log.open(logName, error)) << error.toStdString();
        log.nameAsShown(&firmware);
        log.note(QStringLiteral("COM3"), QStringLiteral("message (error): File %1 cannot be sent").arg(firmware.path()));
        log.finish(std::chrono::seconds(10));
        EXPECT_TRUE(log.lost().isEmpty()) << log.lost().toStdString();
    }
    const QByteArray written = readPath(logName);
    EXPECT_TRUE(written.contains(" COM3 -- message (error): File " + folder.bytes("fw\\xff.s37") + " cannot be sent\n"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("/proc/self/fd")) << written.toStdString();
}

// The program itself: the firmware named by bytes that are not UTF-8 is the one checked,
// described in the report and named there as given; the log is created under its name.
TEST(CliFileNames, TheProgramReadsAndWritesTheFilesTheUserNamed) {
    Folder folder;
    const QByteArray firmware = firmwareText(3);
    writeByBytes(folder.bytes("fw\xff.s37"), firmware);
    writeByBytes(folder.bytes(QByteArray("fw") + Replacement + ".s37"), firmwareText(7));
    const QByteArray log = folder.bytes("log_\xff.txt");

    const CliRun run = runCli({"upgrade", "--json", "-q", "-f", folder.bytes("fw\xff.s37"), "--log", log, NoDevice}, folder);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();  // the port failed, nothing else
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    const QJsonObject facts = report[QStringLiteral("firmware")].toObject();
    EXPECT_EQ(facts[QStringLiteral("path")].toString(), folder.text(QStringLiteral("fw\\xff.s37"))) << run.out.toStdString();
    EXPECT_EQ(facts[QStringLiteral("lines")].toInt(), 3);
    EXPECT_EQ(facts[QStringLiteral("size")].toInteger(), firmware.size());
    EXPECT_EQ(facts[QStringLiteral("sha256")].toString(),
              QString::fromLatin1(QCryptographicHash::hash(firmware, QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(run.out.contains("/proc/self/fd")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("/proc/self/fd")) << run.err.toStdString();

    EXPECT_TRUE(existsByBytes(log));
    EXPECT_FALSE(existsByBytes(folder.bytes(QByteArray("log_") + Replacement + ".txt")));
}

TEST(CliFileNames, TheProgramRefusesAMissingFileNamingItAsGiven) {
    Folder folder;
    // The decoy would pass every check: only the file named may be taken.
    writeByBytes(folder.bytes(QByteArray("nope") + Replacement + ".s37"), firmwareText(3));
    const CliRun run = runCli({"upgrade", "-f", folder.bytes("nope\xff.s37"), NoDevice}, folder);
    EXPECT_EQ(run.status, 2);
    const QByteArray shown = folder.bytes("nope\\xff.s37");
    EXPECT_TRUE(run.err.contains("firmware file \"" + shown + "\" not found; nothing was sent")) << run.err.toStdString();

    writeByBytes(folder.bytes(QByteArray("settings") + Replacement + ".txt"), "codec=u-Law\n");
    const CliRun fromRun = runCli({"write", "--from", folder.bytes("settings\xff.txt"), NoDevice}, folder);
    EXPECT_EQ(fromRun.status, 2);
    EXPECT_TRUE(fromRun.err.contains("cannot read " + folder.bytes("settings\\xff.txt") + ": No such file or directory"))
        << fromRun.err.toStdString();
}

// --from reads the settings file named, and its errors name it as given.
TEST(CliFileNames, TheProgramReadsTheSettingsFileNamed) {
    Folder folder;
    writeByBytes(folder.bytes("settings\xff.txt"), "not a setting\n");
    writeByBytes(folder.bytes(QByteArray("settings") + Replacement + ".txt"), "codec=u-Law\n");
    const CliRun run = runCli({"write", "--from", folder.bytes("settings\xff.txt"), NoDevice}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(folder.bytes("settings\\xff.txt") + ": line 1: 'not a setting' is not NAME=VALUE"))
        << run.err.toStdString();
}
