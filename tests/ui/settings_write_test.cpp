// The settings write in virtual time: the commands it sends with the page's values, the
// one reply check, the 80-character limit, the end of the write and the full path through
// the TA model with its state file.

#include "support/SettingsFixture.h"

#include "support/ReadBackReplies.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Boxes other than the one the AUTOOFF start raises (the scan found no TA).
std::vector<platform::RecordedBox> boxesAfterStart(const platform::VirtualPlatform& vp, const TForm1& f) {
    std::vector<platform::RecordedBox> out;
    for (const auto& box : vp.boxes())
        if (box.text != slotText(f, BoxMessage::DetectError)) out.push_back(box);
    return out;
}

// ---------------------------------------------------------------- the set list

struct SetListCase {
    const char* name;
    PageValues page;
    std::vector<std::pair<QByteArray, QByteArray>> replies;  // scripted answers besides "OK"
    Lines expected;
    bool abandoned;  // ended before its list was done
};

void PrintTo(const SetListCase& c, std::ostream* os) { *os << c.name; }

std::vector<SetListCase> setListCases() {
    PageValues chosen;
    chosen.country = 9;  // Germany
    chosen.spid1 = "0123456789";
    chosen.spid2 = "9876543210";
    chosen.dialIndex = 2;  // "5"
    chosen.msn = {"111", "222", "", " 44 "};
    chosen.sad = {"1", "", "33", "4"};

    PageValues empty;  // Australia, empty boxes, the first entries

    PageValues audio;
    audio.country = 27;
    audio.dialText = "12";  // typed: nothing checks the range
    audio.codec = 1;        // u-Law
    audio.callType = 1;     // 3.1K Audio

    PageValues noCountry;
    noCountry.country = -1;

    return {
        {"ChosenValues",
         chosen,
         {},
         {"ATP=9\r", "ATSPID0=0123456789\r", "ATSPID1=9876543210\r", "ATSTBY=5\r", "ATCODEC=0\r", "AT&ZI0=111*1\r",
          "AT&ZI1=222*\r", "AT&ZO0=*33\r", "AT&ZO1= 44 *4\r", "AT&N0\r", "AT&N0\r", "AT&W0&W1\r"},
         false},
        {"EmptyBoxes",
         empty,
         {},
         {"ATP=0\r", "ATSPID0=\r", "ATSPID1=\r", "ATSTBY=3\r", "ATCODEC=0\r", "AT&ZI0=*\r", "AT&ZI1=*\r", "AT&ZO0=*\r",
          "AT&ZO1=*\r", "AT&N0\r", "AT&N0\r", "AT&W0&W1\r"},
         false},
        {"ULawAudioTypedStandby",
         audio,
         {},
         {"ATP=27\r", "ATSPID0=\r", "ATSPID1=\r", "ATSTBY=12\r", "ATCODEC=1\r", "AT&ZI0=*\r", "AT&ZI1=*\r",
          "AT&ZO0=*\r", "AT&ZO1=*\r", "AT&N1\r", "AT&N1\r", "AT&W0&W1\r"},
         false},
        {"NoCountryRefused", noCountry, {{"ATP=-1\r", "\r\nERROR\r\n"}}, {"ATP=-1\r"}, true},
    };
}

class SetListTest : public SettingsFixture, public ::testing::WithParamInterface<SetListCase> {};

TEST_P(SetListTest, SendsThePageValuesInListOrder) {
    const SetListCase& c = GetParam();
    ScriptedDevice& d = attachScripted();
    for (const auto& [trigger, reply] : c.replies) d.on(trigger, reply, ReplyDelayMs);
    TForm1& f = startIdle();
    fillPage(c.page);

    pressOkAndRun();
    vp.advance(5000);  // nothing more may follow

    EXPECT_EQ(writeLines(), c.expected);
    EXPECT_FALSE(vp.isPortOpen(Com));
    EXPECT_TRUE(f.Button4->isHidden());
    EXPECT_EQ(f.Session.job(), Job::Idle);
    EXPECT_EQ(f.Session.step(), c.abandoned ? Step::Abandoned : Step::WriteClosed);
    const auto boxes = boxesAfterStart(vp, f);
    if (c.abandoned) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
        EXPECT_EQ(boxes[0].text, slotText(f, BoxMessage::ModemError));
    } else {
        EXPECT_TRUE(boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SetListTest, ::testing::ValuesIn(setListCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- replies

class SettingsWriteTest : public SettingsFixture {};

// The write goes on to its store as designed, but the setting the TA refused did not
// take: the write fails with the box naming its command.
TEST_F(SettingsWriteTest, ErrorToALaterCommandDoesNotStopTheWriteButFailsIt) {
    ScriptedDevice& d = attachScripted();
    d.on("AT&ZO1=4*4\r", "\r\nERROR\r\n", ReplyDelayMs);
    TForm1& f = startIdle();
    PageValues v;
    v.msn[3] = "4";
    v.sad[3] = "4";
    fillPage(v);

    pressOkAndRun();

    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[8], "AT&ZO1=4*4\r");
    EXPECT_EQ(lines[9], "AT&N0\r");
    EXPECT_EQ(lines[10], "AT&N0\r");
    EXPECT_EQ(lines[11], "AT&W0&W1\r");
    const auto boxes = boxesAfterStart(vp, f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes[0].text, slotText(f, BoxMessage::ModemError) + QStringLiteral("\rAT&ZO1=4*4"));
    EXPECT_TRUE(f.Button4->isHidden());
}

TEST_F(SettingsWriteTest, StepsFollowTheOkAtOnceAndASilentStepLastsASecond) {
    ScriptedDevice& d = attachScripted();
    d.on("ATSTBY=3\r", "", 0);  // an empty reply: that step gets no OK
    TForm1& f = startIdle();
    fillPage({});

    pressOkAndRun();

    ASSERT_EQ(d.lines().size(), 12u);
    const auto& at = d.arrivals();
    // With the OK the next command follows after the burst's 250 ms end and the 2 ms
    // interval; without it after the full 1000 ms of the step.
    const qint64 afterOk = at[2] - at[1];
    const qint64 afterSilence = at[4] - at[3];
    EXPECT_LT(afterOk, 400);
    EXPECT_GE(afterSilence, 995);
    EXPECT_LT(afterSilence, 1010);
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
}

TEST_F(SettingsWriteTest, NoticeGoesRightAfterTheFirstCallTypeCommand) {
    attachScripted();
    TForm1& f = startIdle();
    fillPage({});

    f.Button3->click();
    EXPECT_FALSE(f.Button4->isHidden());
    runUntil([&] { return vp.written(Com).contains("AT&ZO1="); }, WriteLimitMs);
    EXPECT_FALSE(f.Button4->isHidden());
    runUntil([&] { return vp.written(Com).contains("AT&N0\r"); }, WriteLimitMs);
    EXPECT_TRUE(f.Button4->isHidden());
    EXPECT_EQ(vp.written(Com).count("AT&N0\r"), 1);
    runUntil([this] { return writeOver(); }, WriteLimitMs);
    EXPECT_TRUE(f.Button4->isHidden());
}

// "Setting now, Please wait..." lies over both pages: however the write ends, it goes. The
// interruptions come while it is still up (before the call-type command).
struct NoticeCase {
    const char* name;
    std::vector<std::pair<QByteArray, QByteArray>> replies;  // scripted answers besides "OK"
    // Ends the write from outside once "ATSPID1=" is out; empty: the write ends by itself.
    std::function<void(TForm1&, platform::VirtualPlatform&)> interrupt;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

const NoticeCase noticeCases[] = {
    {"Done", {}, {}},
    {"StoreUnanswered", {{"AT&W0&W1\r", ""}}, {}},
    {"StoreAnsweredError", {{"AT&W0&W1\r", "\r\nERROR\r\n"}}, {}},
    {"FirstCommandAnsweredError", {{"ATP=0\r", "\r\nERROR\r\n"}}, {}},
    {"ComPortClick", {}, [](TForm1& f, platform::VirtualPlatform& vp) { vp.dispatch([&] { f.Label1->OnClick(); }); }},
    {"ModemButton", {}, [](TForm1& f, platform::VirtualPlatform&) { f.SpeedButton1->click(); }},
    {"LineLost", {}, [](TForm1&, platform::VirtualPlatform& vp) { vp.hangUp(3); }},  // the TA's port, COM3
};

class WriteNoticeTest : public SettingsFixture, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(WriteNoticeTest, GoesHoweverTheWriteEnds) {
    const NoticeCase& c = GetParam();
    ScriptedDevice& d = attachScripted();
    for (const auto& [trigger, reply] : c.replies) d.on(trigger, reply, ReplyDelayMs);
    TForm1& f = startIdle();
    fillPage({});

    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    EXPECT_FALSE(f.Button4->isHidden());
    if (c.interrupt) {
        runUntil([&] { return vp.written(Com).contains("ATSPID1="); }, WriteLimitMs);
        ASSERT_FALSE(f.Button4->isHidden()) << "still up when the write is cut short";
        c.interrupt(f, vp);
    }
    runUntil([&] { return f.Session.job() != Job::SettingsWrite; }, WriteLimitMs);
    EXPECT_TRUE(f.Button4->isHidden());
    vp.advance(30000);
    EXPECT_TRUE(f.Button4->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Settings, WriteNoticeTest, ::testing::ValuesIn(noticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The TA's answer to "ATP=" must confirm it. A silent TA does not; nor does an "OK" that
// the TA said late to an earlier job on the same port: an upgrade run that gave up waiting
// for ATUPG's answer and kept its port, after which the TA fell silent. What the session
// sends and ends with is tested on the session alone (session_test's
// WriteToASilentTaIsAbandonedAfterTheFirstCommand); here, what the window shows: the box
// in its words, the notice gone, and when the box comes after OK.
struct UnconfirmedCase {
    const char* name;
    bool lateOkFromAFailedRun;
    // From the press of OK to the box: the first tick after the interval Timer1 was left
    // with (the start scan's 100 ms, or the 6000 ms an upgrade run leaves), then the full
    // second of the unanswered step.
    qint64 boxAfterMs;
};

void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class UnconfirmedFirstCommandTest : public SettingsFixture, public ::testing::WithParamInterface<UnconfirmedCase> {
protected:
    static constexpr qint64 RunWatchdogMs = 12000;
    static constexpr qint64 RunStartDelayMs = 500;

    // An upgrade run on the TA's port whose ATUPG the TA answers "OK" only after the run
    // has given up; the run keeps its port, and the "OK" arrives there.
    void failRunWithALateOk(ScriptedDevice& d) {
        ASSERT_TRUE(dir.isValid());
        const QString firmware = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(firmware);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("S1-A\r\nS9-END\r\n") > 0);
        file.close();
        d.on("ATUPG\r", "\r\nOK\r\n", RunWatchdogMs + 1000);
        form->Edit1->setText(firmware);
        form->UPGRADE->click();
        ASSERT_EQ(form->Session.job(), Job::UpgradeRun);
        runUntil([this] { return form->Session.job() == Job::Idle; }, RunStartDelayMs + RunWatchdogMs + 1000);
        ASSERT_TRUE(vp.isPortOpen(Com)) << "the failed run keeps its port";
        ASSERT_FALSE(form->Memo1->Lines().contains(QStringLiteral("OK")));
        vp.advance(2000);
        ASSERT_TRUE(form->Memo1->Lines().contains(QStringLiteral("OK"))) << "the late answer has come";
    }

    QTemporaryDir dir;
};

TEST_P(UnconfirmedFirstCommandTest, WriteIsAbandonedWithTheModemErrorBox) {
    const UnconfirmedCase& c = GetParam();
    ScriptedDevice& d = attachScripted();
    TForm1& f = startIdle();
    if (c.lateOkFromAFailedRun) {
        ASSERT_NO_FATAL_FAILURE(failRunWithALateOk(d));
    }
    d.setSilent(true);
    fillPage({});
    const size_t boxesBefore = boxesAfterStart(vp, f).size();

    const qint64 pressedAt = vp.nowMs();
    pressOkAndRun();
    const auto boxes = boxesAfterStart(vp, f);
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes.back().text, slotText(f, BoxMessage::ModemError));
    EXPECT_GE(boxes.back().atMs - pressedAt, c.boxAfterMs);
    EXPECT_LT(boxes.back().atMs - pressedAt, c.boxAfterMs + 10);

    vp.advance(5000);
    EXPECT_EQ(writeLines(), Lines{"ATP=0\r"});
    EXPECT_FALSE(vp.isPortOpen(Com));
    EXPECT_TRUE(f.Button4->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Settings, UnconfirmedFirstCommandTest,
                         ::testing::Values(UnconfirmedCase{"SilentTa", false, 1100},
                                           UnconfirmedCase{"LateOkFromAFailedRun", true, 7000}),
                         [](const auto& info) { return std::string(info.param.name); });

// An abandoned write leaves the port closed and nothing pending: a second OK starts a new
// write on it.
TEST_F(SettingsWriteTest, AbandonedWriteLeavesThePortFreeForAnotherTry) {
    ScriptedDevice& d = attachScripted();
    d.on("ATP=-1\r", "\r\nERROR\r\n", ReplyDelayMs);
    TForm1& f = startIdle();
    PageValues v;
    v.country = -1;
    fillPage(v);
    pressOkAndRun();
    ASSERT_EQ(writeLines(), Lines{"ATP=-1\r"});

    f.CountryType->setItemIndex(7);
    pressOkAndRun();
    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], "ATP=7\r");
    EXPECT_EQ(lines.back(), "AT&W0&W1\r");
}

// ---------------------------------------------------------------- 80 characters

TEST_F(SettingsWriteTest, TextsThatFillTheCommandGoOutWholeWithTheirCr) {
    attachScripted();
    TForm1& f = startIdle();
    PageValues v;
    v.spid1 = QString(71, QLatin1Char('1'));
    v.spid2 = QString(71, QLatin1Char('2'));
    v.dialText = QString(72, QLatin1Char('9'));
    for (int i = 0; i < 4; ++i) {
        v.msn[size_t(i)] = QString(35, QLatin1Char('a' + i));
        v.sad[size_t(i)] = QString(36, QLatin1Char('A' + i));
    }
    fillPage(v);

    pressOkAndRun();

    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "ATSPID0=" + std::string(71, '1') + "\r");
    EXPECT_EQ(lines[2], "ATSPID1=" + std::string(71, '2') + "\r");
    EXPECT_EQ(lines[3], "ATSTBY=" + std::string(72, '9') + "\r");
    EXPECT_EQ(lines[5], "AT&ZI0=" + std::string(35, 'a') + "*" + std::string(36, 'A') + "\r");
    EXPECT_EQ(lines[8], "AT&ZO1=" + std::string(35, 'd') + "*" + std::string(36, 'D') + "\r");
    for (int i : {1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(lines[size_t(i)].size(), 80u) << "line " << i;
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
}

// An MSN and its SAD share their command's room however they split it.
TEST_F(SettingsWriteTest, APairThatFitsItsCommandGoesOutWholeHoweverItIsSplit) {
    attachScripted();
    TForm1& f = startIdle();
    PageValues v;
    v.msn = {QString(50, QLatin1Char('5')), QString(71, QLatin1Char('6')), QString(), QString(40, QLatin1Char('8'))};
    v.sad = {QString(21, QLatin1Char('1')), QString(), QString(71, QLatin1Char('3')), QString(31, QLatin1Char('4'))};
    fillPage(v);

    pressOkAndRun();

    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], "AT&ZI0=" + std::string(50, '5') + "*" + std::string(21, '1') + "\r");
    EXPECT_EQ(lines[6], "AT&ZI1=" + std::string(71, '6') + "*\r");
    EXPECT_EQ(lines[7], "AT&ZO0=*" + std::string(71, '3') + "\r");
    EXPECT_EQ(lines[8], "AT&ZO1=" + std::string(40, '8') + "*" + std::string(31, '4') + "\r");
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
}

// A value that cannot go out whole and as typed (too long for its command beside the CR,
// or a character the TA has no byte for) is refused when OK is pressed: a box names the
// field in the window's language, and nothing at all reaches the TA.
struct RefusedCase {
    const char* name;
    quint16 languageId;
    std::function<void(TForm1&)> enter;
    const char* field;     // as the box names it, with the language's colon
    const char* reason;    // a part of the box's text, in the window's language
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedValueTest : public SettingsFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValueTest, OkShowsABoxNamingTheFieldAndSendsNothing) {
    const RefusedCase& c = GetParam();
    vp.setUserLanguageId(c.languageId);
    attachScripted();
    TForm1& f = startIdle();
    fillPage({});
    c.enter(f);
    const int opensBefore = vp.openCount(Com);

    f.Button3->click();
    vp.advance(5000);

    EXPECT_TRUE(device->received().isEmpty());
    EXPECT_EQ(vp.openCount(Com), opensBefore) << "the port is not even opened";
    EXPECT_NE(f.Session.job(), Job::SettingsWrite);
    EXPECT_TRUE(f.Button4->isHidden());
    const auto boxes = boxesAfterStart(vp, f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.field))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.reason))) << boxes[0].text.toStdString();

    // Put right, the same OK writes.
    fillPage({});
    pressOkAndRun();
    EXPECT_EQ(writeLines().size(), 12u);
}

void overfill(QLineEdit* box, int length) {
    box->setMaxLength(32767);
    box->setText(QString(length, QLatin1Char('7')));
}

constexpr quint16 English = 0x0409;
constexpr quint16 Spanish = 0x0C0A;
constexpr quint16 ChineseTaiwan = 0x0404;

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedValueTest,
    ::testing::Values(
        RefusedCase{"Spid1TooLong", English, [](TForm1& f) { overfill(f.SPID1, 72); }, "SPID1:", "too long"},
        RefusedCase{"Spid2TooLong", English, [](TForm1& f) { overfill(f.SPID2, 72); }, "SPID2:", "too long"},
        RefusedCase{"DialStandbyTooLong", English, [](TForm1& f) { overfill(f.DialS->lineEdit(), 73); },
                    "Dial Standby:", "too long"},
        RefusedCase{"Pots2CallingPairTooLong", English,
                    [](TForm1& f) {
                        overfill(f.MSN4, 36);
                        overfill(f.SAD4, 36);
                    },
                    "POTS2 Calling party MSN/SAD:", "too long"},
        RefusedCase{"DialStandbyTooLongInSpanish", Spanish, [](TForm1& f) { overfill(f.DialS->lineEdit(), 73); },
                    "Standby Llamada:", "demasiado largo"},
        RefusedCase{"Pots1PairTooLongInSpanish", Spanish,
                    [](TForm1& f) {
                        overfill(f.MSN1, 40);
                        overfill(f.SAD1, 32);
                    },
                    "Puerto Analógico 1 NUM/SUB:", "demasiado largo"},
        // Full-width digits, as an input method types them.
        RefusedCase{"FullWidthDigitsInMsn1", English, [](TForm1& f) { f.MSN1->setText(QString::fromUtf8("１２３")); },
                    "POTS1 MSN:", "\"１\" (U+FF11)"},
        RefusedCase{"FullWidthDigitInSad4", English, [](TForm1& f) { f.SAD4->setText(QString::fromUtf8("0２")); },
                    "POTS2 Calling party SAD:", "U+FF12"},
        RefusedCase{"EuroSignInSpid2", English, [](TForm1& f) { f.SPID2->setText(QString::fromUtf8("12€")); },
                    "SPID2:", "U+20AC"},
        RefusedCase{"FullWidthDigitTypedInDialStandby", English,
                    [](TForm1& f) { f.DialS->setText(QString::fromUtf8("１0")); }, "Dial Standby:", "U+FF11"},
        RefusedCase{"ControlCodeInSpid1", English, [](TForm1& f) { f.SPID1->setText(QStringLiteral("1\t2")); },
                    "SPID1:", "U+0009"},
        // The "*" that joins an MSN and its SAD in their command: the TA would split them
        // at the first one, and store other numbers than those typed.
        RefusedCase{"StarInMsn1", English, [](TForm1& f) { f.MSN1->setText(QStringLiteral("12*34")); }, "POTS1 MSN:",
                    "U+002A"},
        RefusedCase{"StarInSad3", English, [](TForm1& f) { f.SAD3->setText(QStringLiteral("5*6")); },
                    "POTS1 Calling party SAD:", "U+002A"},
        RefusedCase{"FullWidthDigitsInChinese", ChineseTaiwan,
                    [](TForm1& f) { f.MSN2->setText(QString::fromUtf8("５５")); }, "電話服務設定2 MSN：", "U+FF15"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that grows too long while the write runs (the page is read at each command)
// stops the write before its command; the box names the setting as the page does, in the
// window's language, not by the settings table's own English.
struct GrownCase {
    const char* name;
    quint16 languageId;
    const char* setting;  // how the box names it
    const char* reason;
};

class GrownValueTest : public SettingsFixture, public ::testing::WithParamInterface<GrownCase> {};

TEST_P(GrownValueTest, TheBoxNamesTheSettingInTheWindowsLanguage) {
    const GrownCase& c = GetParam();
    vp.setUserLanguageId(c.languageId);
    attachScripted();
    TForm1& f = startIdle();
    fillPage({});
    f.Button3->click();
    runUntil([&] { return device->received().contains("ATSPID0="); }, WriteLimitMs);
    overfill(f.MSN1, 40);
    overfill(f.SAD1, 32);
    runUntil([&] { return f.Session.job() != Job::SettingsWrite; }, WriteLimitMs);

    EXPECT_FALSE(device->received().contains("AT&ZI0=")) << "the pair's command is not sent";
    const auto boxes = boxesAfterStart(vp, f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.setting))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.reason))) << boxes[0].text.toStdString();
    if (c.languageId != English) {
        EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("POTS1 MSN/SAD"))) << boxes[0].text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, GrownValueTest,
                         ::testing::Values(GrownCase{"English", English, "The POTS1 MSN/SAD value", "too long"},
                                           GrownCase{"Spanish", Spanish, "Puerto Analógico 1 NUM/SUB",
                                                     "demasiado largo"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Characters of the TA's code page go out as typed, one byte each.
TEST_F(SettingsWriteTest, LatinOneTextGoesOutExactlyAsTyped) {
    attachScripted();
    TForm1& f = startIdle();
    PageValues v;
    v.spid1 = QString::fromUtf8("Øé 1");
    v.msn[0] = QString::fromUtf8("ü2");
    v.sad[0] = QString::fromUtf8("ñ");
    fillPage(v);

    pressOkAndRun();

    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "ATSPID0=\xD8\xE9 1\r");
    EXPECT_EQ(lines[5], "AT&ZI0=\xFC" "2*\xF1\r");
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
}

// A value that grows too long while the write runs is still never sent cut: the write
// stops before its command.
TEST_F(SettingsWriteTest, AValueGrownTooLongDuringTheWriteStopsItBeforeItsCommand) {
    attachScripted();
    TForm1& f = startIdle();
    fillPage({});
    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    runUntil([&] { return device->lines().size() >= 2; }, WriteLimitMs);
    overfill(f.SPID2, 72);

    runUntil([this] { return writeOver(); }, WriteLimitMs);
    vp.advance(5000);

    const Lines lines = writeLines();
    ASSERT_EQ(lines.size(), 2u) << "the commands before the long one, and nothing after";
    EXPECT_FALSE(vp.isPortOpen(Com));
    EXPECT_TRUE(f.Button4->isHidden());
    const auto boxes = boxesAfterStart(vp, f);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("SPID2"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("too long"))) << boxes[0].text.toStdString();
}

// What the read-back shows is what the next OK writes: nothing is cut on the way.
TEST_F(SettingsWriteTest, AFortyDigitMsnReadBackIsShownAndWrittenBackWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string msn(40, '4');
    sim::TaSettings held;
    held.msn[0] = {msn, "12"};
    sim::TaOptions options;
    options.stateFile = dir.filePath(QStringLiteral("ta-state.txt")).toStdString();
    ASSERT_TRUE(sim::saveSettings(options.stateFile, held));
    attachTa(Com, options);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_EQ(f.MSN1->text().toStdString(), msn);
    ASSERT_EQ(f.SAD1->text(), QStringLiteral("12"));

    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    runUntil([this] { return writeOver(); }, WriteLimitMs);

    const QByteArray written = vp.written(Com);
    EXPECT_TRUE(written.contains(QByteArray::fromStdString("AT&ZI0=" + msn + "*12\r"))) << written.toStdString();
    EXPECT_TRUE(written.contains("AT&W0&W1\r"));
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
}

// ---------------------------------------------------------------- end of the write

// The write comes after a read-back, whose answers the console still shows; the write's
// end empties it.
TEST_F(SettingsWriteTest, EndClosesThePortOnceTheTaConfirmedTheStore) {
    ScriptedDevice& d = attachScripted();
    readback::answerAsTa(d, {}, true, ReplyDelayMs);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_FALSE(f.Memo1->Lines().isEmpty()) << "the read-back's answers stay in the console";
    fillPage({});
    const int opensBefore = vp.openCount(Com);
    const int closesBefore = d.closedCount();
    const int statusBefore = int(vp.statusTexts().size());

    f.Button3->click();
    runUntil([&] { return vp.written(Com).contains("AT&W0&W1\r"); }, WriteLimitMs);
    // The port stays open for the store's answer, and closes once the TA confirmed it.
    EXPECT_TRUE(vp.isPortOpen(Com));
    runUntil([&] { return !vp.isPortOpen(Com); }, 1100);
    EXPECT_EQ(d.closedCount(), closesBefore + 1);
    ASSERT_FALSE(d.lines().isEmpty());
    EXPECT_EQ(d.lines().back(), QByteArray("AT&W0&W1\r"));
    EXPECT_EQ(f.Session.job(), Job::Idle);
    EXPECT_EQ(f.Session.step(), Step::WriteClosed);
    EXPECT_TRUE(f.Memo1->Lines().isEmpty());
    EXPECT_TRUE(f.Button4->isHidden());
    // Nothing follows the write: no scan tick opens a port or shows a line.
    vp.advance(10000);
    EXPECT_EQ(f.Session.job(), Job::Idle);
    EXPECT_EQ(f.Session.step(), Step::WriteClosed);
    EXPECT_EQ(vp.openCount(Com), opensBefore + 1);
    EXPECT_EQ(int(vp.statusTexts().size()), statusBefore) << "no scan line after a write";
}

TEST_F(SettingsWriteTest, WriteLeavesTheSavedPotsValuesAlone) {
    attachScripted();
    TForm1& f = startIdle();
    f.CurSettings.DialS = 4;
    f.CurSettings.MSN2 = QStringLiteral("read back");
    PageValues v;
    v.dialIndex = 6;
    v.msn[1] = "typed";
    fillPage(v);

    pressOkAndRun();

    EXPECT_EQ(f.CurSettings.DialS, 4);
    EXPECT_EQ(f.CurSettings.MSN2, QStringLiteral("read back"));
}

// ---------------------------------------------------------------- a transmit queue that drains slowly

// A platform whose serial ports report extra unsent bytes once the store command is
// written: either stuck at a fixed count, or draining one byte a millisecond.
class DrainPlatform : public platform::VirtualPlatform {
public:
    enum class Mode { Stuck, Slow };
    Mode mode = Mode::Stuck;
    int extraBytes = 0;
    qint64 storeWrittenAt = -1;
    qint64 closedAt = -1;

    std::unique_ptr<platform::SerialBackend> createSerial() override {
        return std::make_unique<Serial>(*this, VirtualPlatform::createSerial());
    }

private:
    class Serial : public platform::SerialBackend {
    public:
        Serial(DrainPlatform& p, std::unique_ptr<platform::SerialBackend> inner) : p_(p), inner_(std::move(inner)) {}
        bool open(int com) override { return inner_->open(com); }
        void close() override {
            if (inner_->isOpen() && p_.storeWrittenAt >= 0) p_.closedAt = p_.nowMs();
            inner_->close();
        }
        platform::SerialError openError() const override { return inner_->openError(); }
        bool isOpen() const override { return inner_->isOpen(); }
        void write(const QByteArray& bytes) override {
            if (bytes.startsWith("AT&W0&W1")) p_.storeWrittenAt = p_.nowMs();
            inner_->write(bytes);
        }
        void purgeInput() override { inner_->purgeInput(); }
        void purgeOutput() override { inner_->purgeOutput(); }
        int outQueueCount() override {
            int extra = 0;
            if (p_.storeWrittenAt >= 0) {
                extra = p_.extraBytes;
                if (p_.mode == Mode::Slow) extra = std::max<int>(0, extra - int(p_.nowMs() - p_.storeWrittenAt));
            }
            return inner_->outQueueCount() + extra;
        }
        void setDeliverySink(DeliverySink sink) override { inner_->setDeliverySink(std::move(sink)); }
        void setLineLostSink(LineLostSink sink) override { inner_->setLineLostSink(std::move(sink)); }
        bool lineLost() const override { return inner_->lineLost(); }

    private:
        DrainPlatform& p_;
        std::unique_ptr<platform::SerialBackend> inner_;
    };
};

struct DrainCase {
    const char* name;
    DrainPlatform::Mode mode;
    int extraBytes;
    qint64 closeAfterMs;  // from the store command's write to ClosePort
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

class DrainTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(DrainTest, PortClosesWhenTheQueueIsEmptyOrAfterTwoSecondsWithoutProgress) {
    const DrainCase& c = GetParam();
    DrainPlatform vp;
    vp.mode = c.mode;
    vp.extraBytes = c.extraBytes;
    auto device = std::make_shared<ScriptedDevice>();
    device->setDefaultReply("\r\nOK\r\n", 10);
    vp.attach(3, device);
    TForm1 f(vp, {QStringLiteral("AUTOOFF")});
    vp.advance(500);
    f.ComPort->setText(QStringLiteral("COM3"));

    f.Button3->click();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(vp.runUntil([&] { return vp.closedAt >= 0; }, 30000));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_GE(vp.closedAt - vp.storeWrittenAt, c.closeAfterMs);
    EXPECT_LE(vp.closedAt - vp.storeWrittenAt, c.closeAfterMs + 5);
    // The session prints nothing: a store that never drains is judged by its answer.
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_FALSE(vp.isPortOpen(3));
    // The write is over with the port closed: no scan follows it, nothing opens again.
    const qsizetype statusMark = vp.statusTexts().size();
    vp.advance(10000);
    EXPECT_EQ(f.Session.job(), Job::Idle);
    EXPECT_EQ(vp.openCount(3), 1);
    EXPECT_EQ(vp.statusTexts().size(), statusMark);
}

INSTANTIATE_TEST_SUITE_P(Settings, DrainTest,
                         ::testing::Values(DrainCase{"StuckQueue", DrainPlatform::Mode::Stuck, 5, 2000},
                                           DrainCase{"SlowButMoving", DrainPlatform::Mode::Slow, 3000, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the full path, through the TA model

class SettingsFullPathTest : public SettingsFixture {};

TEST_F(SettingsFullPathTest, ValuesWrittenAreStoredAndReadBackByTheNextDetection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string stateFile = dir.filePath(QStringLiteral("ta-state.txt")).toStdString();
    sim::TaSettings before;
    before.switchType = 12;  // Japan
    before.spid0 = "0311";
    before.standbySeconds = 9;
    before.msn[2] = {"300", "3"};
    ASSERT_TRUE(sim::saveSettings(stateFile, before));

    sim::TaOptions options;
    options.stateFile = stateFile;
    auto ta = attachTa(Com, options);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_EQ(f.ComPort->Text(), QStringLiteral("COM3"));
    // The read-back has put the TA's values on the page.
    EXPECT_EQ(f.CountryType->ItemIndex(), 12);
    EXPECT_EQ(f.SPID1->text(), QStringLiteral("0311"));
    EXPECT_EQ(f.DialS->Text(), QStringLiteral("9"));
    EXPECT_EQ(f.MSN3->text(), QStringLiteral("300"));
    EXPECT_EQ(f.SAD3->text(), QStringLiteral("3"));

    PageValues v;
    v.country = 25;  // USA(N1-1)
    v.spid1 = "01155512340101";
    v.spid2 = "01155512350101";
    v.dialIndex = 5;  // "8"
    v.codec = 1;
    v.callType = 1;
    v.msn = {"5551234", "5551235", "", "77"};
    v.sad = {"1", "", "", "7"};
    fillPage(v);
    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    runUntil([this] { return writeOver(); }, WriteLimitMs);
    EXPECT_TRUE(boxesAfterStart(vp, f).empty());
    EXPECT_FALSE(vp.isPortOpen(Com));

    sim::TaSettings expected;
    expected.switchType = 25;
    expected.spid0 = "01155512340101";
    expected.spid1 = "01155512350101";
    expected.standbySeconds = 8;
    expected.muLaw = true;
    expected.audio31k = true;
    expected.msn = {{{"5551234", "1"}, {"5551235", ""}, {"", ""}, {"77", "7"}}};
    EXPECT_TRUE(ta->model().settings() == expected);
    EXPECT_TRUE(ta->model().storedSettings() == expected) << "AT&W0&W1 stores them";
    const auto onDisk = sim::loadSettings(stateFile);
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_TRUE(*onDisk == expected);

    // A TA started afresh from its state file, and a new detection: the page shows the
    // stored values again, not what was left on it.
    vp.detach(Com);
    attachTa(Com, options);
    fillPage(PageValues{});
    f.Label1->OnClick();
    runUntil(readBackOver(), 60000);
    EXPECT_EQ(f.CountryType->ItemIndex(), 25);
    EXPECT_EQ(f.SPID1->text(), QStringLiteral("01155512340101"));
    EXPECT_EQ(f.SPID2->text(), QStringLiteral("01155512350101"));
    EXPECT_EQ(f.DialS->Text(), QStringLiteral("8"));
    EXPECT_EQ(f.CodeC->ItemIndex(), 1);
    EXPECT_EQ(f.CallC->ItemIndex(), 1);
    EXPECT_EQ(f.MSN1->text(), QStringLiteral("5551234"));
    EXPECT_EQ(f.SAD1->text(), QStringLiteral("1"));
    EXPECT_EQ(f.MSN2->text(), QStringLiteral("5551235"));
    EXPECT_EQ(f.SAD2->text(), QString());
    EXPECT_EQ(f.MSN4->text(), QStringLiteral("77"));
    EXPECT_EQ(f.SAD4->text(), QStringLiteral("7"));
}

}  // namespace
