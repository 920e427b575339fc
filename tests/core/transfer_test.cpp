// The file transfers of a session, SendFile (SEND1, SEND2) and Send2File (SEND3), each as
// the one step of a run of a given script (RunScript): how a file is read as lines, the
// bytes that go to the TA (each line as it stands, Send2File adding a CR), the 4 ms pace
// and the 3000 ms pause, SendFile's wait for an empty transmit queue and its bound, status
// texts, progress and gauge, and files refused at the step before anything is sent. A run
// reads its files through before it starts; the file a step sends is the one named when
// the step comes, so a test names a good file for that check and the file under test
// after the call. A run's transfer among its other steps is in runner_test.cpp.

#include "SessionFixture.h"

#include <QByteArrayList>

#include <string>
#include <string_view>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>  // mkfifo
#endif

namespace {

enum class Transfer { SendFile, Send2File };

const char* name(Transfer t) { return t == Transfer::SendFile ? "SendFile" : "Send2File"; }

// The script row of each transfer.
const char* rowOf(Transfer t, TransferKind kind) {
    if (t == Transfer::Send2File) return "SEND3;1;NO;";
    return kind == TransferKind::Init ? "SEND2;1;NO;" : "SEND1;1;NO;";
}

class TransferTest : public SessionFixture {
protected:
    static constexpr qint64 StartDelayMs = 500;   // from the call to the run's first step
    static constexpr qint64 SettledMs = 2000;     // late replies to a run before are over

    void SetUp() override {
        device = attachScripted();
        goodFile = writeFile(QStringLiteral("good.s37"), "G\r\n");
        mark();
    }

    // Everything recorded from here on belongs to the transfer under test.
    void mark() {
        statusMark = observer.statuses.size();
        writeMark = vp.writes().size();
        boxMark = vp.boxes().size();
        repaintMark = observer.repaints;
        progressMark = observer.progress.size();
        startMs = vp.nowMs();
    }

    // A run whose only step is the transfer of path: the run before ends, its late
    // replies pass, and the run goes until its step is over (startMs: when the step came).
    // The run stays at its step's reply check; the next run (or the fixture) ends it.
    void run(Transfer t, const QString& path, TransferKind kind = TransferKind::Firmware) {
        runIn(session, observer, t, path, kind);
    }

    void runIn(TaSession& s, RecordingObserver& o, Transfer t, const QString& path,
               TransferKind kind = TransferKind::Firmware) {
        s.Close();
        vp.advance(SettledMs);
        s.setUpgradeFile(goodFile);
        s.setInitFile(goodFile);
        s.RunScript(TaCom, {QString::fromLatin1(rowOf(t, kind))});
        ASSERT_EQ(s.job(), Job::UpgradeRun);
        if (kind == TransferKind::Init)
            s.setInitFile(path);
        else
            s.setUpgradeFile(path);
        mark();
        startMs = vp.nowMs() + StartDelayMs;
        const size_t steps = o.steps.size();
        runUntil([&] {
            if (s.job() != Job::UpgradeRun) return true;
            for (size_t i = steps; i < o.steps.size(); ++i)
                if (o.steps[i].step == "send") return true;
            return false;
        }, 120000);
    }

    QStringList statusSinceMark() const { return observer.statuses.mid(statusMark); }
    QByteArrayList writesSinceMark() const {
        QByteArrayList out;
        for (const auto& w : vp.writesFrom(writeMark)) out.append(w.bytes);
        return out;
    }
    std::vector<platform::RecordedBox> boxesSinceMark() const {
        return {vp.boxes().begin() + std::ptrdiff_t(boxMark), vp.boxes().end()};
    }
    std::vector<std::pair<int, int>> progressSinceMark() const {
        return {observer.progress.begin() + std::ptrdiff_t(progressMark), observer.progress.end()};
    }

    std::shared_ptr<ScriptedDevice> device;
    QString goodFile;
    qsizetype statusMark = 0;
    size_t writeMark = 0, boxMark = 0, progressMark = 0;
    int repaintMark = 0;
    qint64 startMs = 0;
};

// ---- how a file is read, and what each transfer writes for it

struct LineCase {
    const char* name;
    QByteArray content;
    QByteArrayList sent;  // per line, the bytes that go out (up to a NUL)
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const QByteArray Ctrl_Z(1, char(26));

const LineCase lineCases[] = {
    {"crlf_ends", "A\r\nB\r\n", {"A", "B"}},
    {"last_line_without_end", "A\r\nB", {"A", "B"}},
    {"blank_line_counts", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    {"lf_alone_is_a_character", "A\nB\n", {"A\nB\n"}},
    {"cr_alone_ends", "A\rB\r", {"A", "B"}},
    {"cr_before_crlf_leaves_a_blank_line", "A\r\r\nB", {"A", "", "B"}},
    {"ctrl_z_ends_the_file", "A\r\nB\r\n" + Ctrl_Z + "C\r\nD\r\n", {"A", "B"}},
    {"ctrl_z_inside_a_line", "A\r\nB" + Ctrl_Z + "C\r\n", {"A", "B"}},
    {"one_line", "S00600004844521B\r\n", {"S00600004844521B"}},
    {"longest_line_that_fits", QByteArray(199, 'x') + "\r\n", {QByteArray(199, 'x')}},
};

class TransferLines : public TransferTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TransferLines, BothTransfersSendTheLinesWithProgress) {
    const LineCase& c = GetParam();
    const QString path = writeFile(QStringLiteral("fw.s37"), c.content);
    const int n = int(c.sent.size());

    for (const Transfer t : {Transfer::SendFile, Transfer::Send2File}) {
        SCOPED_TRACE(name(t));
        run(t, path);

        QByteArrayList expected;
        for (const QByteArray& line : c.sent) {
            if (t == Transfer::Send2File)
                expected.append(line + "\r");  // the line and its CR in one write
            else if (!line.isEmpty())
                expected.append(line);  // an empty write sends nothing
        }
        EXPECT_EQ(writesSinceMark(), expected);
        QStringList status{englishOf(StatusMoment::UpgradeWait)};
        std::vector<std::pair<int, int>> progress;
        for (int i = 1; i <= n; ++i) {
            status << QStringLiteral("Loading ...%1/%2").arg(i).arg(n);
            progress.emplace_back(i, n);
        }
        status << englishOf(StatusMoment::UpgradeOver);
        EXPECT_EQ(statusSinceMark(), status);
        EXPECT_EQ(progressSinceMark(), progress);

        EXPECT_EQ(observer.gaugeMax, n - 1);
        EXPECT_EQ(observer.gauge, n - 1);
        EXPECT_EQ(observer.repaints - repaintMark, n) << "one repaint per line";
        EXPECT_TRUE(boxesSinceMark().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TransferLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the moments of the two kinds

TEST_F(TransferTest, ModeSelectsTheWaitAndEndMessages) {
    const QString path = writeFile(QStringLiteral("fw.s37"), "A\r\nB\r\n");
    struct ModeCase {
        TransferKind kind;
        StatusMoment waitMoment, overMoment;
        QString wait, over;
    } modes[] = {{TransferKind::Firmware, StatusMoment::UpgradeWait, StatusMoment::UpgradeOver,
                  englishOf(StatusMoment::UpgradeWait), englishOf(StatusMoment::UpgradeOver)},
                 {TransferKind::Init, StatusMoment::InitialWait, StatusMoment::InitialOver,
                  englishOf(StatusMoment::InitialWait), englishOf(StatusMoment::InitialOver)}};
    for (const ModeCase& m : modes) {
        for (const Transfer t : {Transfer::SendFile, Transfer::Send2File}) {
            // No script line sends the INIT file paced.
            if (t == Transfer::Send2File && m.kind == TransferKind::Init) continue;
            SCOPED_TRACE(std::string(name(t)) + (m.kind == TransferKind::Init ? " INIT" : " firmware"));
            run(t, path, m.kind);
            const QStringList status = statusSinceMark();
            ASSERT_EQ(status.size(), 4);
            EXPECT_EQ(status.front(), m.wait);
            EXPECT_EQ(status.back(), m.over);
            // The moments as the session reports them: the progress carries line and total.
            const std::vector<StatusEvent> events(observer.events.end() - 4, observer.events.end());
            const std::vector<StatusEvent> expected{
                {m.waitMoment}, {StatusMoment::Loading, 0, 1, 2}, {StatusMoment::Loading, 0, 2, 2}, {m.overMoment}};
            EXPECT_TRUE(events == expected);
            EXPECT_EQ(status[1], englishOf(StatusMoment::Loading) + QStringLiteral(" ...1/2"));
        }
    }
}

// ---- pacing

TEST_F(TransferTest, SendFileWritesEachLineOnlyOnceTheQueueIsEmpty) {
    const QByteArray line(150, '7');  // about 13 ms on the wire
    const QString path = writeFile(QStringLiteral("fw.s37"), line + "\r\n" + line + "\r\n" + line + "\r\n");
    run(Transfer::SendFile, path);

    const auto writes = vp.writesFrom(writeMark);
    ASSERT_EQ(writes.size(), 3u);
    const qint64 lineMs = qint64(line.size() / platform::VirtualPlatform::BytesPerMs);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].queuedBefore, 0) << "line " << i;
        if (i > 0) {
            EXPECT_GE(writes[i].atMs - writes[i - 1].atMs, lineMs) << "line " << i;
        }
    }
}

TEST_F(TransferTest, Send2FilePacesByFourMillisecondsAndPausesAtTheEnd) {
    const QByteArray line(150, '7');
    const QString path = writeFile(QStringLiteral("fw.s37"), line + "\r\n" + line + "\r\n" + line + "\r\n");
    run(Transfer::Send2File, path);

    const auto writes = vp.writesFrom(writeMark);
    ASSERT_EQ(writes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[i].atMs, startMs + 4 * qint64(i + 1)) << "line " << i;
        EXPECT_EQ(writes[i].bytes, line + "\r") << "its CR follows at once";
    }
    EXPECT_GT(writes[1].queuedBefore, 0) << "no wait for the queue";
    EXPECT_EQ(vp.nowMs(), startMs + 3 * 4 + 3000);
}

// The time the front end spends showing a line (gauge, status, repaint) is part of the
// 4 ms between two lines, not added to it: each line goes 4 ms after the previous one's
// write, or at once when the showing took longer.
class SlowRepaintObserver : public RecordingObserver {
public:
    explicit SlowRepaintObserver(platform::Platform& p) : platform_(p) {}
    void repaintNow(bool progressOnly) override {
        RecordingObserver::repaintNow(progressOnly);
        if (costMs > 0) platform_.holdMs(costMs);
    }
    int costMs = 0;

private:
    platform::Platform& platform_;
};

TEST_F(TransferTest, Send2FileLinesFourMillisecondsApartWhateverShowingThemCosts) {
    QByteArray text;
    for (int i = 0; i < 20; ++i) text += QByteArray(40, char('A' + i)) + "\r\n";
    const QString path = writeFile(QStringLiteral("fw.s37"), text);
    struct Case {
        int repaintCostMs;
        qint64 gapMs;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 4}, Case{4, 4}, Case{6, 6}}) {
        SCOPED_TRACE("repaint costs " + std::to_string(c.repaintCostMs) + " ms");
        SlowRepaintObserver slow(vp);
        slow.costMs = c.repaintCostMs;
        TaSession other(vp, slow, &slow);
        session.Close();
        runIn(other, slow, Transfer::Send2File, path);

        std::vector<qint64> lineWrites;
        for (const auto& write : vp.writesFrom(writeMark))
            if (write.bytes != "\r") lineWrites.push_back(write.atMs);
        ASSERT_EQ(lineWrites.size(), 20u);
        EXPECT_EQ(lineWrites[0], startMs + 4) << "the first line, too, after the pause";
        for (size_t i = 1; i < lineWrites.size(); ++i)
            EXPECT_EQ(lineWrites[i] - lineWrites[i - 1], c.gapMs) << "line " << i;
        other.Close();
    }
}

// Send2File's lines are answered line by line: those answers go to the reply matcher but
// not to the console (until a later step logs again). SendFile's are logged.
TEST_F(TransferTest, Send2FileQuietsTheConsoleSendFileDoesNot) {
    const QString path = writeFile(QStringLiteral("fw.s37"), "A\r\n");
    device->on("A\r", "A\r\r\nOK\r\n", 10);
    for (const Transfer t : {Transfer::SendFile, Transfer::Send2File}) {
        SCOPED_TRACE(name(t));
        const bool quiet = t == Transfer::Send2File;
        const qsizetype console = observer.console.size();
        run(t, path);
        // SendFile writes no CR: the device is told the line's end now, as a key typed.
        if (!quiet) session.Memo1KeyPress('\r');
        vp.advance(500);
        EXPECT_EQ(observer.console.mid(console).join(QString()).contains(QLatin1String("OK")), !quiet)
            << observer.console.mid(console).join(QLatin1String("|")).toStdString();
    }
}

// Send2File drops the input after every line and once more after its 3000 ms pause. A
// drop loses only what the driver holds: the port reads every byte as it comes, so the
// TA's answers, whether during the lines, in the pause or just before the last drop, all
// reach the reply matcher, whole and in order, once the session's thread is free again.
// The step's reply check shows it: "O" and "K", answers to two lines, make the "OK" that
// ends the step 300 ms after the check; without it the step would last its 12 s.
TEST_F(TransferTest, Send2FileDropsKeepTheAnswersThePortHasRead) {
    constexpr qint64 ReplyCheckMs = 600;
    constexpr qint64 EarlyEndMs = 300;
    const qint64 lastReplyDelays[] = {0, 2000, 2900};
    const QString path = writeFile(QStringLiteral("fw.s37"), "L1\r\nL2\r\nL3\r\n");
    for (const qint64 delay : lastReplyDelays) {
        SCOPED_TRACE(delay);
        auto fresh = attachScripted();
        fresh->on("L1\r", "x");
        fresh->on("L2\r", "O");
        fresh->on("L3\r", "K", delay);
        run(Transfer::Send2File, path);
        const qint64 transferEnd = vp.nowMs();
        ASSERT_EQ(transferEnd, startMs + 3 * 4 + 3000);
        runUntil([&] { return session.job() == Job::Idle; }, 20000);
        EXPECT_EQ(vp.nowMs() - transferEnd, ReplyCheckMs + EarlyEndMs) << "the answers did not make OK";
        EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    }
}

// ---- refusals: nothing is sent, an error box, the wait message stays

struct RefusalCase {
    const char* name;
    const char* file;  // nullptr: no file of that name
    QByteArray content;
    QStringList boxHas;  // texts the box must contain; "%f" stands for the path, "%missing"
                         // for the system's words for a missing file
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase refusalCases[] = {
    {"missing", nullptr, {}, {"Cannot open file \"%f\": %missing"}},
    {"empty", "fw.s37", {}, {}},
    {"only_ctrl_z", "fw.s37", Ctrl_Z + "S0\r\n", {}},
    {"line_of_200", "fw.s37", "S0\r\nS1\r\n" + QByteArray(200, 'x') + "\r\nS9\r\n", {"%f", "line 3", "200"}},
    {"long_last_line_without_end", "fw.s37", "S0\r\n" + QByteArray(250, 'x'), {"%f", "line 2", "250"}},
    // A line would go out cut at its NUL: the TA would take a broken record.
    {"nul_byte", "fw.s37", QByteArray("S0\r\nAB\0CD\r\nE\r\n", 15), {"%f", "line 2", "NUL"}},
    // Not held whole: the rest of the line is only counted, up to a bound.
    {"huge_line_without_cr", "fw.s37", QByteArray(1 << 20, 'x'), {"%f", "line 1", "more than 65536"}},
};

class TransferRefusal : public TransferTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TransferRefusal, NothingIsSentAndAnErrorBoxIsShown) {
    const RefusalCase& c = GetParam();
    const QString path = c.file ? writeFile(QString::fromLatin1(c.file), c.content) : dir.filePath("absent.s37");
    for (const Transfer t : {Transfer::SendFile, Transfer::Send2File}) {
        SCOPED_TRACE(name(t));
        const int maxBefore = observer.gaugeMax;
        run(t, path);

        EXPECT_TRUE(writesSinceMark().isEmpty());
        EXPECT_EQ(statusSinceMark(), QStringList{englishOf(StatusMoment::UpgradeWait)});
        EXPECT_TRUE(progressSinceMark().empty());
        EXPECT_EQ(observer.gaugeMax, maxBefore);
        const auto boxes = boxesSinceMark();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
        EXPECT_FALSE(boxes[0].text.isEmpty());
        for (QString part : c.boxHas)
            EXPECT_TRUE(boxes[0].text.contains(part.replace("%f", path).replace("%missing", missingFileReason(path))))
                << boxes[0].text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TransferRefusal, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(Q_OS_UNIX)  // FIFOs and device paths are POSIX's
// Files that are not regular files are refused from their metadata: a FIFO is never
// opened (the open would wait for a writer for ever), a device is never read.
TEST_F(TransferTest, FifoAndDeviceAreRefusedWithoutBeingOpened) {
    const QString fifo = dir.filePath(QStringLiteral("fw.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        for (const Transfer t : {Transfer::SendFile, Transfer::Send2File}) {
            SCOPED_TRACE(path.toStdString() + " " + name(t));
            run(t, path);
            EXPECT_TRUE(writesSinceMark().isEmpty());
            const auto boxes = boxesSinceMark();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not a regular file"))) << boxes[0].text.toStdString();
        }
    }
}
#endif

// ---- the bound on SendFile's wait for an empty transmit queue

TEST_F(TransferTest, SendFileGivesUpWhenNoByteLeavesTheQueueForTenSeconds) {
    const QString path = writeFile(QStringLiteral("fw.s37"), "A\r\nB\r\n");
    vp.queueCountOverride = [] { return 5; };  // the handshake holds everything back
    run(Transfer::SendFile, path);

    EXPECT_EQ(vp.nowMs() - startMs, 10000);
    EXPECT_TRUE(writesSinceMark().isEmpty());
    EXPECT_EQ(statusSinceMark(), QStringList{englishOf(StatusMoment::UpgradeWait)});
    const auto boxes = boxesSinceMark();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("10 s")) << boxes[0].text.toStdString();
}

TEST_F(TransferTest, SendFileWaitsOnWhileTheQueueStillMoves) {
    const QString path = writeFile(QStringLiteral("fw.s37"), "A\r\n");
    // One byte leaves every 9 s: slow, but never 10 s without progress.
    // (startMs: when the step comes; nothing asks the queue before.)
    vp.queueCountOverride = [&] { return int(std::max<qint64>(0, 3 - (vp.nowMs() - startMs) / 9000)); };
    run(Transfer::SendFile, path);

    EXPECT_TRUE(boxesSinceMark().empty());
    const auto writes = vp.writesFrom(writeMark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].atMs, startMs + 27000);
    EXPECT_EQ(writes[0].bytes, "A");
}

}  // namespace
