// The receive side. The reply matcher is a value of its own (core/ReplyMatcher.h): its
// rules are tested on it directly, byte by byte. What the session does with a delivery
// (the console's lines, its 1000-character limit, which handler a transfer installs, the
// line the console search lays over the received text) is tested through the face: a
// device on the virtual port answers, and the console, the observer, the writes and their
// times tell what happened.

#include "SessionFixture.h"

#include "core/ReplyMatcher.h"
#include "support/ScriptedDevice.h"

#include <string>
#include <vector>

namespace {

// ================================================================ the matcher itself

enum class Way { Logged, Quiet };

bool take(ReplyMatcher& m, Way way, const QByteArray& bytes) {
    return way == Way::Logged ? m.takeLogged(bytes.constData(), int(bytes.size()))
                              : m.takeQuiet(bytes.constData(), int(bytes.size()));
}

// Quiet bytes that match nothing awaited below: they move the position to where a case
// starts.
void fillTo(ReplyMatcher& m, int position) {
    const QByteArray filler(position, '.');
    m.takeQuiet(filler.constData(), int(filler.size()));
    ASSERT_EQ(m.position(), position);
}

struct MatchCase {
    const char* name;
    Way way;
    QByteArray awaited;
    std::vector<QByteArray> deliveries;
    int startPosition;    // where the first delivery of the quiet way is written
    int completedIn;      // the delivery that completes the awaited text, -1: none
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatcherTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatcherTest, CompletesOnlyOnTheAwaitedText) {
    const MatchCase& c = GetParam();
    ReplyMatcher m;
    ASSERT_NO_FATAL_FAILURE(fillTo(m, c.startPosition));
    m.await(c.awaited.constData());

    for (size_t i = 0; i < c.deliveries.size(); ++i)
        EXPECT_EQ(take(m, c.way, c.deliveries[i]), int(i) == c.completedIn) << "delivery " << i;
    EXPECT_EQ(m.complete(), c.completedIn >= 0);
}

const QByteArray Long180(180, 'a');

INSTANTIATE_TEST_SUITE_P(
    Deliveries, MatcherTest,
    ::testing::Values(
        MatchCase{"CrLfOkCrLfLogged", Way::Logged, "OK", {"\r\nOK\r\n"}, 0, 0},
        MatchCase{"CrLfOkCrLfQuiet", Way::Quiet, "OK", {"\r\nOK\r\n"}, 0, 0},
        MatchCase{"OOKLogged", Way::Logged, "OK", {"OOK"}, 0, -1},
        MatchCase{"OOKQuiet", Way::Quiet, "OK", {"OOK"}, 0, -1},
        // The breaking byte is not tried again, but a later start is.
        MatchCase{"OOKOK", Way::Logged, "OK", {"OOKOK"}, 0, 0},
        MatchCase{"BreakingByteNotRetried", Way::Quiet, "ISDN", {"ISISDN"}, 0, -1},
        MatchCase{"LaterStartAfterBreak", Way::Quiet, "ISDN", {"ISxISDN"}, 0, 0},
        // The logged way writes each delivery from position 0: no successor byte.
        MatchCase{"OThenKLogged", Way::Logged, "OK", {"O", "K"}, 0, -1},
        MatchCase{"OThenKQuiet", Way::Quiet, "OK", {"O", "K"}, 0, 1},
        MatchCase{"SplitWordQuiet", Way::Quiet, "driver", {"load new dri", "ver"}, 0, 1},
        MatchCase{"SplitWordLogged", Way::Logged, "driver", {"load new dri", "ver"}, 0, -1},
        MatchCase{"ThirdDeliveryCompletes", Way::Quiet, "<Y/N>", {"<Y", "/", "N>?"}, 0, 2},
        MatchCase{"CaseSensitive", Way::Logged, "OK", {"ok"}, 0, -1},
        MatchCase{"EmptyAwaitedLogged", Way::Logged, "", {"OK", QByteArray(1, '\0'), "\r\n"}, 0, -1},
        MatchCase{"EmptyAwaitedQuiet", Way::Quiet, "", {"OK", QByteArray(1, '\0'), "\r\n"}, 0, -1},
        // Zero bytes are bytes: stored, compared, and they break a match.
        MatchCase{"ZeroByteBefore", Way::Logged, "OK", {QByteArray("A\0OK", 4)}, 0, 0},
        MatchCase{"ZeroByteBetween", Way::Logged, "OK", {QByteArray("O\0K", 3)}, 0, -1},
        // The awaited text ends at its first zero byte.
        MatchCase{"AwaitedCutAtZero", Way::Quiet, QByteArray("OK\0X", 4), {"OK"}, 0, 0},
        // ... and after 179 characters: the 180th is never awaited.
        MatchCase{"AwaitedCutTo179", Way::Quiet, Long180, {Long180.left(179)}, 0, 0},
        MatchCase{"AwaitedCutTo179Short", Way::Quiet, Long180, {Long180.left(178)}, 0, -1},
        // The window ends at 9999; a match does not go on across the wrap.
        MatchCase{"EndOfWindowQuiet", Way::Quiet, "OK", {"OK"}, 9998, 0},
        MatchCase{"WrapInsideDelivery", Way::Quiet, "OK", {"OK"}, 9999, -1},
        MatchCase{"WrapBetweenDeliveries", Way::Quiet, "OK", {"O", "K"}, 9999, -1},
        MatchCase{"AfterTheWrap", Way::Quiet, "OK", {"xOK"}, 9999, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(ReplyMatcher, CompletionStaysUntilTheNextAwait) {
    ReplyMatcher m;
    m.await("OK");
    ASSERT_TRUE(m.takeLogged("\r\nOK\r\n", 6));

    EXPECT_FALSE(m.takeLogged("more text", 9)) << "only the delivery that completes it reports it";
    EXPECT_TRUE(m.complete()) << "a later byte does not undo it";
    EXPECT_EQ(m.matched(), 0);

    m.await("OK");
    EXPECT_FALSE(m.complete());
    EXPECT_EQ(m.awaited(), "OK");
}

TEST(ReplyMatcher, AwaitedTextCompletesAgainInTheSameDelivery) {
    ReplyMatcher m;
    m.await("OK");
    // The byte after a completion does not go on with it; the next start does.
    EXPECT_TRUE(m.takeQuiet("OK\r\nOK", 6));
    EXPECT_EQ(m.matched(), 2);
    EXPECT_TRUE(m.takeQuiet("\nOK", 3));
}

TEST(ReplyMatcher, AwaitLeavesTheReceivedBytesAlone) {
    ReplyMatcher m;
    m.takeQuiet("abc", 3);
    m.await("driver");
    EXPECT_EQ(m.position(), 3);
    EXPECT_EQ(m.text(), "abc");
}

TEST(ReplyMatcher, AwaitingAnewDropsTheMatchUnderWay) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("O", 1);
    m.await("OK");
    EXPECT_EQ(m.matched(), 0);
    EXPECT_FALSE(m.takeQuiet("K", 1));
}

TEST(ReplyMatcher, AwaitingNothingDropsTheMatchAtTheNextByte) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("O", 1);
    m.awaitNothing();
    EXPECT_EQ(m.awaited(), "");
    EXPECT_FALSE(m.takeQuiet("K", 1));
    EXPECT_EQ(m.matched(), 0);
    EXPECT_FALSE(m.takeQuiet("OK", 2)) << "nothing is awaited until the next await";
}

TEST(ReplyMatcher, MatchGoesOnFromALoggedIntoAQuietDelivery) {
    // The quiet way writes on at the next position, the direct successor.
    ReplyMatcher m;
    m.await("OK");
    EXPECT_FALSE(m.takeLogged("O", 1));
    EXPECT_TRUE(m.takeQuiet("K", 1));
}

TEST(ReplyMatcher, AnEmptyOrNegativeDeliveryChangesNothingButTheLoggedStart) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("xO", 2);
    EXPECT_FALSE(m.takeQuiet("", 0));
    EXPECT_FALSE(m.takeQuiet("K", -1));
    EXPECT_EQ(m.position(), 2);
    EXPECT_TRUE(m.takeQuiet("K", 1));

    m.takeQuiet("xx", 2);
    EXPECT_FALSE(m.takeLogged("", 0));
    EXPECT_EQ(m.position(), 0) << "a logged delivery starts at 0 even when it is empty";
}

// ---------------------------------------------------------------- where the bytes go

TEST(ReplyMatcherBlock, LoggedDeliveryWritesFromPositionZeroWithoutTerminator) {
    ReplyMatcher m;
    m.takeLogged("ABCDEFGH", 8);
    m.takeLogged("xy", 2);
    EXPECT_EQ(m.position(), 2);
    EXPECT_EQ(m.text(), "xyCDEFGH");
}

TEST(ReplyMatcherBlock, QuietDeliveryWritesOnAndWrapsAfter9999) {
    ReplyMatcher m;
    ASSERT_NO_FATAL_FAILURE(fillTo(m, 9998));
    m.takeQuiet("ABC", 3);
    EXPECT_EQ(m.data()[9998], 'A');
    EXPECT_EQ(m.data()[9999], 'B');
    EXPECT_EQ(m.data()[0], 'C');
    EXPECT_EQ(m.data()[10000], '\0') << "received bytes never go past the window";
    EXPECT_EQ(m.position(), 1);
}

TEST(ReplyMatcherBlock, ZeroBytesAreStoredButEndTheText) {
    ReplyMatcher m;
    const QByteArray bytes("AB\0CD", 5);
    m.takeLogged(bytes.constData(), int(bytes.size()));
    EXPECT_EQ(QByteArray(m.data(), 5), bytes);
    EXPECT_EQ(m.position(), 5);
    EXPECT_EQ(m.text(), "AB");
}

TEST(ReplyMatcherBlock, TextOfAFullWindowEndsAtTheWindow) {
    ReplyMatcher m;
    const QByteArray full(ReplyMatcher::Window, 'z');
    m.takeQuiet(full.constData(), int(full.size()));
    EXPECT_EQ(m.text().size(), size_t(ReplyMatcher::Window));
    EXPECT_TRUE(m.textContains("zz"));
    EXPECT_FALSE(m.textContains("OK"));
}

TEST(ReplyMatcherBlock, ClearLeadingThenShortDeliveryReadsExactlyIt) {
    ReplyMatcher m;
    m.takeLogged(QByteArray(30, 'o').constData(), 30);
    m.clearLeading();
    EXPECT_EQ(m.text(), "");

    m.takeLogged("ABCD", 4);
    EXPECT_EQ(m.text(), "ABCD");
    for (int i = 4; i < ReplyMatcher::LeadingBytes; ++i) EXPECT_EQ(m.data()[i], '\0') << "position " << i;
    EXPECT_EQ(m.data()[ReplyMatcher::LeadingBytes], 'o') << "only the leading bytes are zeroed";
}

TEST(ReplyMatcherBlock, ClearLeadingThenLongDeliveryReadsOnIntoOlderBytes) {
    ReplyMatcher m;
    m.takeLogged(QByteArray(30, 'o').constData(), 30);
    m.clearLeading();

    const QByteArray twenty("0123456789abcdefghij");
    m.takeLogged(twenty.constData(), int(twenty.size()));
    EXPECT_EQ(QByteArray(m.text().data(), qsizetype(m.text().size())), twenty + QByteArray(10, 'o'));
}

TEST(ReplyMatcherBlock, ClearLeadingKeepsThePositionSoQuietDeliveriesStillReadEmpty) {
    ReplyMatcher m;
    m.takeQuiet("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26);
    m.clearLeading();
    EXPECT_EQ(m.position(), 26);
    m.takeQuiet("more", 4);
    EXPECT_EQ(m.text(), "");
}

TEST(ReplyMatcherBlock, ClearBlockKeepsThePositionAndTheMatch) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("xxO", 3);
    m.clearBlock();
    for (int i = 0; i < ReplyMatcher::BlockBytes; ++i) ASSERT_EQ(m.data()[i], '\0') << "position " << i;
    EXPECT_EQ(m.position(), 3);
    EXPECT_TRUE(m.takeQuiet("K", 1));
    EXPECT_EQ(m.text(), "");
}

TEST(ReplyMatcherBlock, ResetIsANewMatcher) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("xO", 2);
    m.reset();
    EXPECT_EQ(m.position(), 0);
    EXPECT_EQ(m.matched(), 0);
    EXPECT_FALSE(m.complete());
    EXPECT_EQ(m.awaited(), "");
    EXPECT_EQ(m.text(), "");
    EXPECT_FALSE(m.takeQuiet("K", 1));
    EXPECT_FALSE(m.takeQuiet("OK", 2));
}

// The console search leaves its line over the front of the block: received bytes write
// over it, and the text reads on into what is left of it. Neither the position nor the
// match is touched.
TEST(ReplyMatcherBlock, OverlaidLineShowsThroughAShorterDelivery) {
    ReplyMatcher m;
    m.await("OK");
    m.takeLogged("O", 1);
    m.overlayFront("ISDN TA upgrade");
    EXPECT_EQ(m.text(), "ISDN TA upgrade");
    EXPECT_EQ(m.position(), 1);

    EXPECT_TRUE(m.takeQuiet("K", 1)) << "the match goes on at the next position";
    EXPECT_EQ(m.text(), "IKDN TA upgrade");
    m.takeLogged("Y\r\n", 3);
    EXPECT_EQ(m.text(), "Y\r\nN TA upgrade");

    m.overlayFront("");
    EXPECT_EQ(m.text(), "");
}

TEST(ReplyMatcherBlock, PositionsOutsideTheWindowStartAtZero) {
    ReplyMatcher m;
    m.setPosition(ReplyMatcher::Window - 1);
    EXPECT_EQ(m.position(), ReplyMatcher::Window - 1);
    for (int outside : {-1, ReplyMatcher::Window, ReplyMatcher::BlockBytes}) {
        m.setPosition(outside);
        EXPECT_EQ(m.position(), 0) << outside;
    }
}

TEST(ReplyMatcherBlock, ACopyGoesOnByItself) {
    ReplyMatcher m;
    m.await("OK");
    m.takeQuiet("abO", 3);
    ReplyMatcher copy = m;
    EXPECT_TRUE(copy.takeQuiet("K", 1));
    EXPECT_FALSE(m.complete());
    EXPECT_EQ(m.text(), "abO");
    EXPECT_EQ(copy.text(), "abOK");
}

// ================================================================ the session, through its face

// A probe of the TA's port: the console holds the TA's deliveries from the probe until the
// answer is evaluated 1800 ms later (and the console emptied).
class ReceiveSessionTest : public SessionFixture {
protected:
    // Probes the TA's port and runs until the probe command is out.
    void probe() {
        session.ProbePort(TaCom);
        probedAt = runUntilWritten("ATI0\r");
    }
    // Runs to this many milliseconds after the probe command went out.
    void runToAfterProbe(qint64 ms) { vp.advance(probedAt + ms - vp.nowMs()); }

    QStringList consoleLines() const { return session.Console().Lines(); }

    qint64 probedAt = -1;
};

TEST_F(ReceiveSessionTest, EachDeliveryIsANewConsoleLine) {
    auto ta = attachScripted();
    ta->on("ATI0\r", "ATI0\r", 10);
    ta->on("ATI0\r", "\r\nISDN TA V1\r\n", 600);
    probe();
    const qsizetype before = observer.console.size();
    runToAfterProbe(1500);

    // The break that ends the second delivery and the one the console adds make an empty line.
    EXPECT_EQ(consoleLines(), (QStringList{"ATI0", "", "ISDN TA V1", ""}));
    EXPECT_EQ(observer.console.mid(before), (QStringList{"ATI0\r", "\r\nISDN TA V1\r\n"}));
}

TEST_F(ReceiveSessionTest, ZeroByteEndsTheConsoleText) {
    auto ta = attachScripted();
    ta->on("ATI0\r", QByteArray("AB\0CD", 5), 10);
    probe();
    const qsizetype before = observer.console.size();
    runToAfterProbe(1500);

    EXPECT_EQ(consoleLines(), QStringList{"AB"});
    EXPECT_EQ(observer.console.mid(before), QStringList{"AB"});
}

struct ConsoleCase {
    const char* name;
    int heldChars;  // the console's length before the second delivery
    bool emptied;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLimitTest : public ReceiveSessionTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleLimitTest, EmptiedOnlyAboveOneThousandCharacters) {
    const ConsoleCase& c = GetParam();
    auto ta = attachScripted();
    // One delivery without a break: the console adds one, which counts as two characters.
    ta->on("ATI0\r", QByteArray(c.heldChars - 2, 'x'), 10);
    ta->on("ATI0\r", "NEW", 600);
    probe();
    runToAfterProbe(500);
    ASSERT_EQ(session.Console().TextLength(), c.heldChars);
    const int clears = observer.consoleClears;

    runToAfterProbe(1500);
    const QStringList lines = consoleLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "NEW");
    EXPECT_EQ(lines.first() == "NEW", c.emptied);
    EXPECT_EQ(observer.consoleClears - clears, c.emptied ? 1 : 0) << "the observer is told of the emptying";
}

INSTANTIATE_TEST_SUITE_P(Held, ConsoleLimitTest,
                         ::testing::Values(ConsoleCase{"Exactly1000", 1000, false},
                                           ConsoleCase{"Over1000", 1001, true}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- an upgrade run

const QByteArray FirmwareText = "S1-A\r\nS1-B\r\nS9-END\r\n";
const QByteArray AtupgYesNo =
    "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n";

class ReceiveRunTest : public ReceiveSessionTest {
protected:
    // The TA's answers of a whole run but for the ATUPG line and the end of the transfer.
    void scriptAfterAtupg(ScriptedDevice& ta) {
        ta.on("Y\r", "Y\r\r\nErasing flash ...\r\n", 10);
        ta.on("Y\r", "Erase done, send the file now\r\n", 1500);
        ta.on("N\r", "N\r\r\nRestarting ...\r\n", 10);
        for (const QByteArray command : {"AT", "ATH3", "ATZ"}) ta.on(command + "\r", command + "\r\r\nOK\r\n", 10);
        ta.on("ATI0\r", "ATI0\r\r\nISDN TA V9.99\r\n\r\nOK\r\n", 10);
    }

    qint64 upgrade() {
        session.setUpgradeFile(writeFile(QStringLiteral("fw.s37"), FirmwareText));
        const qint64 start = vp.nowMs();
        session.Upgrade(TaCom);
        return start;
    }

    void runToTheEnd() {
        runUntil([&] { return session.job() == Job::Idle; }, 120000);
    }
};

// During the transfer the quiet handler is installed: what the TA says then is not
// logged, and its awaited reply is matched across deliveries. The same split on a logged
// line (ATUPG's "driver") is never matched: the run fails there.
struct SplitCase {
    const char* name;
    bool splitOnTransferLine;  // else on the ATUPG line
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitReplyTest : public ReceiveRunTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitReplyTest, OnlyTheTransferLineMatchesAcrossDeliveries) {
    const bool transfer = GetParam().splitOnTransferLine;
    auto ta = attachScripted();
    if (transfer) {
        ta->on("ATUPG\r", AtupgYesNo, 10);
    } else {
        ta->on("ATUPG\r", "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new dri", 10);
        ta->on("ATUPG\r", "ver (Y/N)?\r\n", 400);
    }
    scriptAfterAtupg(*ta);
    // The second part comes well after the 3000 ms the transfer holds the thread: two
    // deliveries, not one.
    ta->on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/", 10);
    ta->on("S9-END\r", "N>?\r\n", 5000);
    upgrade();
    runToTheEnd();

    const QString console = observer.console.join(QString());
    if (transfer) {
        EXPECT_TRUE(lastResult().succeeded());
        EXPECT_EQ(lastResult().linesSent, 3);
        EXPECT_FALSE(console.contains(QStringLiteral("Download complete"))) << "not logged during the transfer";
        EXPECT_FALSE(console.contains(QStringLiteral("N>?")));
        EXPECT_TRUE(console.contains(QStringLiteral("ISDN TA V9.99"))) << "logged again from the ATI0 line on";
    } else {
        EXPECT_EQ(lastResult().outcome, Outcome::Failed);
        EXPECT_EQ(lastResult().reason, Reason::NoAnswer);
        EXPECT_EQ(lastResult().command, QByteArray("ATUPG"));
        EXPECT_TRUE(console.contains(QStringLiteral("load new dri")));
        EXPECT_TRUE(console.contains(QStringLiteral("ver (Y/N)?")));
        EXPECT_EQ(ta->received(), "ATUPG\r");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitReplyTest,
                         ::testing::Values(SplitCase{"TransferLine", true}, SplitCase{"AtupgLine", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The upgrade gate's console search leaves the banner line over the front of the received
// text. The erase line's reply check, 6000 ms after "Y", reads the TA's shorter answer over
// the rest of it: a "$" there is read as the TA's prompt for the file, and the step ends
// 300 ms later instead of at its 12 s watchdog.
struct BannerCase {
    const char* name;
    QByteArray bannerTail;  // after "ISDN TA upgrade procedure starts:"
    qint64 fileAfterYesMs;  // from "Y" to the first line of the file
};

void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class BannerLineTest : public ReceiveRunTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerLineTest, ErasingLineReadsItsAnswerOverTheBannerLine) {
    const BannerCase& c = GetParam();
    auto ta = attachScripted();
    // The banner comes first; a longer delivery writes over it before ATUPG's own reply
    // check, so that step sees no "$".
    ta->on("ATUPG\r", "ATUPG\r\r\nISDN TA upgrade procedure starts:" + c.bannerTail + "\r\n", 10);
    ta->on("ATUPG\r", "Erase flash and load new driver, answer Y or N please\r\n", 300);
    ta->on("Y\r", "Y\r\r\nnow\r\n", 10);  // shorter than the banner line
    ta->on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n", 10);
    ta->on("N\r", "N\r\r\nRestarting ...\r\n", 10);
    for (const QByteArray command : {"AT", "ATH3", "ATZ"}) ta->on(command + "\r", command + "\r\r\nOK\r\n", 10);
    ta->on("ATI0\r", "ATI0\r\r\nISDN TA V9.99\r\n\r\nOK\r\n", 10);

    upgrade();
    const qint64 yesAt = runUntilWritten("Y\r");
    const qint64 fileAt = runUntilWritten("S1-A\r");
    EXPECT_EQ(fileAt - yesAt, c.fileAfterYesMs);
    runToTheEnd();
    EXPECT_TRUE(lastResult().succeeded());
}

INSTANTIATE_TEST_SUITE_P(Banners, BannerLineTest,
                         ::testing::Values(BannerCase{"Plain", "", 12004}, BannerCase{"WithDollar", " $", 6304}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
