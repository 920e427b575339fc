// The settings read-back: the sequencer's steps in virtual time, the parse of the console
// into the TA SETTING page, and a read-back that ends on a value that does not convert.

#include "support/WindowFixture.h"
#include "support/ScriptedDevice.h"
#include "support/SerialPrinters.h"

#include "model/Settings.h"

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>

namespace {

// Checks how a TA's replies become the settings on the form, at two levels. ParseTest puts reply
// text into the console by hand and calls GetSetCMDP, which looks up each query's answer there,
// sets the controls and then fills CurSettings from them. SequencerTest lets a whole scan run
// against a scripted device or the TA model, so that queries, replies, console and parse follow
// each other in virtual time. BadNumberTest uses the same path with a value that does not convert
// and checks what was applied before the stop and what was not.
const QByteArrayList Queries{"ATP?\r",    "ATSPID0?\r", "ATSPID1?\r", "AT&ZI0?\r", "AT&ZI1?\r", "AT&ZO0?\r",
                             "AT&ZO1?\r", "ATSTBY?\r",  "ATCODEC?\r", "AT&N?\r",   "ATI5\r",    "ATI5\r"};
// Limit of virtual time for one wait. The slowest read-back here takes about 2.6 s of probing and
// twelve steps of one second, under 15 s in all.
constexpr qint64 ScanLimitMs = 40000;
// Delay between a command's arrival at the scripted device and its reply. It is part of the
// expected distance between two queries.
constexpr qint64 ReplyDelayMs = 10;

// The reply of a TA with echo on: the query's echo, then its answer line, then OK.
QByteArray answer(const QByteArray& query, const QByteArray& line) {
    // Pass the query without its CR, because the echo's CR is added here. answer("ATP?", "P=7")
    // gives "ATP?\r\r\nP=7\r\n\r\nOK\r\n"; the first CR belongs to the echo and the CR LF after it
    // ends the line.
    return query + "\r\r\n" + line + "\r\n\r\nOK\r\n";
}

// ---- the parse

struct ParseCase {
    const char* name;
    // Written without the closing CR, as answer() expects it.
    const char* query;
    const char* line;  // the TA's answer line
    // Runs after the parse and looks at the controls that this query's rule may change.
    std::function<void(TForm1&)> check;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTest : public WindowFixture, public ::testing::WithParamInterface<ParseCase> {
protected:
    // Brings the form to a known state with no scan running, so that a control changed later was
    // changed by the parse.
    void SetUp() override {
        start({"AUTOOFF"});
        vp.advance(500);  // the scan has ended at once
        TForm1& f = *form;
        // Values that no row produces unless its rule applies.
        f.CountryType->setItemIndex(0);
        // Both labels start disabled, so the switch types that need SPIDs have to enable them.
        f.Label6->setEnabled(false);
        f.Label7->setEnabled(false);
        f.SPID1->setText("s1");
        f.SPID2->setText("s2");
        f.MSN1->setText("m1");
        f.MSN2->setText("m2");
        f.MSN3->setText("m3");
        f.MSN4->setText("m4");
        f.SAD1->setText("a1");
        f.SAD2->setText("a2");
        f.SAD3->setText("a3");
        f.SAD4->setText("a4");
        f.DialS->setItemIndex(2);
        // Codec and call type start at entry 0 because a missing reply sets them to 1; starting at
        // 1 would hide that.
        f.CodeC->setItemIndex(0);
        f.CallC->setItemIndex(0);
    }
};

// The console holds the reply to a single query, so the other rules run without an answer. Most of
// them then leave their control alone, which lets a case check its own rule in isolation.
TEST_P(ParseTest, AppliesTheRuleOfTheQuery) {
    const ParseCase& c = GetParam();
    inside(form->Session).consoleClear();
    inside(form->Session).consoleAdd(QString::fromLatin1(answer(c.query, c.line)));

    inside(form->Session).GetSetCMDP();

    c.check(*form);
    // A parse that succeeds hands Timer1 back to the scan, running at 100 ms, and the scan's next
    // tick closes the detection.
    EXPECT_EQ(inside(form->Session).Timer1.onTimer(), SessionInternals::Timer1Timer);
    EXPECT_EQ(inside(form->Session).Timer1.interval(), 100);
    EXPECT_TRUE(inside(form->Session).Timer1.enabled());
}

// Builds the check for a switch type: the list entry, and whether the SPID labels are enabled. An
// entry of -1 means that the list has no line for the number.
auto country(int entry, bool spidLabels) {
    return [=](TForm1& f) {
        EXPECT_EQ(f.CountryType->ItemIndex(), entry);
        EXPECT_EQ(f.Label6->isEnabled(), spidLabels);
        EXPECT_EQ(f.Label7->isEnabled(), spidLabels);
    };
}

// Takes pointers to members because the case table is built before a form exists; the check
// applies them to the form it is given. Naming both boxes lets a case show that the neighbouring
// one kept its seeded text.
auto texts(platform::EditBox* TForm1::*first, const char* firstText, platform::EditBox* TForm1::*second,
           const char* secondText) {
    return [=](TForm1& f) {
        EXPECT_EQ((f.*first)->text(), firstText);
        EXPECT_EQ((f.*second)->text(), secondText);
    };
}

// Entries start at three seconds, so the entry is the seconds minus 3: 3 gives 0 and 10 gives 7.
// Both 2 and 11 are outside the list and give -1.
auto dial(int entry) {
    return [=](TForm1& f) { EXPECT_EQ(f.DialS->ItemIndex(), entry); };
}

// The switch type may have a leading blank and ends at a colon, a blank or the end of the line:
// "P= 18 " gives 18. Types 6 and 18 leave the SPID labels disabled; 1, 7, 12, 21 and 40 enable
// them. In a number pair the number ends at the comma and the SAD begins after the second equals
// sign, so "ZI0=1,a=b=c" gives 1 and "b=c". The call type is entry 0 for SPEECH in capitals and 1
// for the other texts tried.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseTest,
    ::testing::Values(
        ParseCase{"SwitchTypeBlankDigitColon", "ATP?", "P= 6:Euro ISDN", country(6, false)},
        ParseCase{"SwitchTypeTwoDigitsBlank", "ATP?", "P=12 Japan", country(12, true)},
        ParseCase{"SwitchTypeDigitColon", "ATP?", "P=1:", country(1, true)},
        ParseCase{"SwitchTypeBlankTwoDigitsBlank", "ATP?", "P= 18 ", country(18, false)},
        ParseCase{"SwitchTypeDigitAlone", "ATP?", "P=7", country(7, true)},
        ParseCase{"SwitchTypeTwoDigitsAlone", "ATP?", "P=21", country(21, true)},
        ParseCase{"SwitchTypeWithoutEntry", "ATP?", "P=40", country(-1, true)},
        ParseCase{"SwitchTypeWithoutEquals", "ATP?", "P 6:Euro ISDN", country(0, false)},
        ParseCase{"Spid0", "ATSPID0?", "SPID0=0123456", texts(&TForm1::SPID1, "0123456", &TForm1::SPID2, "s2")},
        ParseCase{"Spid1Empty", "ATSPID1?", "SPID1=", texts(&TForm1::SPID1, "s1", &TForm1::SPID2, "")},
        ParseCase{"SpidValueKeptWhole", "ATSPID0?", "SPID0= 01 x=2", texts(&TForm1::SPID1, " 01 x=2", &TForm1::SPID2, "s2")},
        ParseCase{"SpidWithoutEquals", "ATSPID0?", "SPID0 none", texts(&TForm1::SPID1, "s1", &TForm1::SPID2, "s2")},
        ParseCase{"PairNumberNameSad", "AT&ZI0?", "ZI0=123,name=56", texts(&TForm1::MSN1, "123", &TForm1::SAD1, "56")},
        ParseCase{"PairSadKeepsFurtherEquals", "AT&ZI0?", "ZI0=1,a=b=c", texts(&TForm1::MSN1, "1", &TForm1::SAD1, "b=c")},
        ParseCase{"PairEmptySad", "AT&ZI1?", "ZI1=777,SAD=", texts(&TForm1::MSN2, "777", &TForm1::SAD2, "")},
        ParseCase{"PairNumberOnly", "AT&ZO0?", "ZO0=42", texts(&TForm1::MSN3, "42", &TForm1::SAD3, "")},
        ParseCase{"PairEmptyNumber", "AT&ZO1?", "ZO1=,x=9", texts(&TForm1::MSN4, "", &TForm1::SAD4, "9")},
        ParseCase{"PairSingleEquals", "AT&ZO1?", "=555", texts(&TForm1::MSN4, "555", &TForm1::SAD4, "")},
        ParseCase{"PairWithoutEquals", "AT&ZI0?", "ZI0 123", texts(&TForm1::MSN1, "m1", &TForm1::SAD1, "a1")},
        ParseCase{"StandbyTen", "ATSTBY?", "STBY=10", dial(7)},
        ParseCase{"StandbyThree", "ATSTBY?", "STBY=3", dial(0)},
        ParseCase{"StandbyTwo", "ATSTBY?", "STBY=2", dial(-1)},
        ParseCase{"StandbyEleven", "ATSTBY?", "STBY=11", dial(-1)},
        ParseCase{"StandbyWithoutEquals", "ATSTBY?", "STBY 5", dial(2)},
        ParseCase{"CodecALaw", "ATCODEC?", "CODEC=A_LAW", [](TForm1& f) { EXPECT_EQ(f.CodeC->ItemIndex(), 0); }},
        ParseCase{"CodecULaw", "ATCODEC?", "CODEC=U_LAW", [](TForm1& f) { EXPECT_EQ(f.CodeC->ItemIndex(), 1); }},
        ParseCase{"CodecWordWithoutEquals", "ATCODEC?", "A_LAW", [](TForm1& f) { EXPECT_EQ(f.CodeC->ItemIndex(), 0); }},
        ParseCase{"CallSpeech", "AT&N?", "&N=SPEECH", [](TForm1& f) { EXPECT_EQ(f.CallC->ItemIndex(), 0); }},
        ParseCase{"CallAudio", "AT&N?", "&N=AUDIO 3.1K", [](TForm1& f) { EXPECT_EQ(f.CallC->ItemIndex(), 1); }},
        ParseCase{"CallLowerCase", "AT&N?", "&N=speech", [](TForm1& f) { EXPECT_EQ(f.CallC->ItemIndex(), 1); }},
        ParseCase{"ModelWithoutPotsSetting", "ATI5", "KPX7730", [](TForm1& f) { EXPECT_FALSE(f.SetPots->isEnabled()); }},
        ParseCase{"OtherModel", "ATI5", "KPX7710", [](TForm1& f) { EXPECT_TRUE(f.SetPots->isEnabled()); }},
        // Without any answer only the codec and the call type change.
        ParseCase{"NoAnswers", "ATZ", "",
                  [](TForm1& f) {
                      // These two rules have no "not answered" outcome: a console without A_LAW
                      // counts as u-Law, and one without SPEECH as 3.1K audio.
                      EXPECT_EQ(f.CodeC->ItemIndex(), 1);
                      EXPECT_EQ(f.CallC->ItemIndex(), 1);
                      // From here on the expected values are the seeds from SetUp, apart from
                      // SetPots, which stays enabled because no KPX7730 was reported.
                      EXPECT_EQ(f.CountryType->ItemIndex(), 0);
                      EXPECT_EQ(f.DialS->ItemIndex(), 2);
                      EXPECT_EQ(f.SPID1->text(), "s1");
                      EXPECT_EQ(f.MSN4->text(), "m4");
                      EXPECT_EQ(f.SAD4->text(), "a4");
                      EXPECT_FALSE(f.Label6->isEnabled());
                      EXPECT_TRUE(f.SetPots->isEnabled());
                  }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Three queries are answered here and the rest are not. As a plain TEST_F this has no parameter,
// so it must not call GetParam().
TEST_F(ParseTest, CurSettingsTakeThePotsGroupAsParsed) {
    inside(form->Session).consoleClear();
    inside(form->Session).consoleAdd(QString::fromLatin1(answer("AT&ZI0?", "ZI0=123,x=56") + answer("ATSTBY?", "STBY=6") +
                                         answer("ATCODEC?", "CODEC=A_LAW")));
    inside(form->Session).GetSetCMDP();

    // CurSettings is taken from the controls after the parse, not from the replies alone: MSN2 to
    // MSN4 hold the seeds, and CallC is 1 because its query went unanswered. STBY=6 gives entry 3.
    const SavedSettings& s = form->CurSettings;
    EXPECT_EQ(s.DialS, 3);
    EXPECT_EQ(s.CodeC, 0);
    EXPECT_EQ(s.CallC, 1);
    EXPECT_EQ(s.MSN1, "123");
    EXPECT_EQ(s.SAD1, "56");
    EXPECT_EQ(s.MSN2, "m2");
    EXPECT_EQ(s.SAD2, "a2");
    EXPECT_EQ(s.MSN3, "m3");
    EXPECT_EQ(s.SAD3, "a3");
    EXPECT_EQ(s.MSN4, "m4");
    EXPECT_EQ(s.SAD4, "a4");
}

TEST_F(ParseTest, ReplyPushedOutOfTheConsoleCountsAsMissing) {
    inside(form->Session).consoleClear();
    // The console is emptied when a delivery finds more than 1000 characters in it.
    const QByteArray standby = answer("ATSTBY?", "STBY=10");
    inside(form->Session).Comm1ReceiveData(standby.constData(), int(standby.size()));
    // The filler's own delivery finds just the short standby reply and is added to it. That brings
    // the console over 1000 characters, so the codec reply after it finds the limit passed and
    // empties the console first.
    const QByteArray filler(1000, 'x');
    inside(form->Session).Comm1ReceiveData(filler.constData(), int(filler.size()));
    const QByteArray codec = answer("ATCODEC?", "CODEC=A_LAW");
    inside(form->Session).Comm1ReceiveData(codec.constData(), int(codec.size()));

    inside(form->Session).GetSetCMDP();

    // The lost STBY=10 would have given entry 7, so 2 is the seed. The codec entry 0 does come
    // from a reply, since a missing one would have set 1.
    EXPECT_EQ(form->DialS->ItemIndex(), 2);
    EXPECT_EQ(form->CodeC->ItemIndex(), 0);
}

// ---- the sequencer against devices

// A device with echo that answers the probe as a TA and each query with the given lines.
std::shared_ptr<ScriptedDevice> scriptedTa(const std::map<QByteArray, QByteArray>& answers = {}, bool answerAll = true) {
    auto device = std::make_shared<ScriptedDevice>();
    // The two probe commands get proper answers whatever the arguments, so the scan takes the
    // device for a TA and goes on to the settings queries.
    device->on("ATE1\r", "ATE1\r\r\nOK\r\n", ReplyDelayMs);
    device->on("ATI0\r", answer("ATI0", "ISDN TA SCRIPTED V1"), ReplyDelayMs);
    for (const QByteArray& query : Queries) {
        // The keys of answers have no CR, while the device matches the line as sent, CR included.
        const QByteArray name = query.chopped(1);
        // A query listed in answers gets that line. One that is not listed gets its echo and a
        // bare OK, which lets the sequencer go on without a value, or no reply at all when
        // answerAll is false.
        if (answers.count(name))
            device->on(query, answer(name, answers.at(name)), ReplyDelayMs);
        else if (answerAll)
            device->on(query, name + "\r\r\nOK\r\n", ReplyDelayMs);
    }
    return device;
}

class SequencerTest : public WindowFixture {
protected:
    // The arrival times of the read-back's queries at the device.
    std::vector<qint64> queryTimes(const ScriptedDevice& device) const {
        std::vector<qint64> times;
        const QByteArrayList& lines = device.lines();
        // Begins at 2 to leave out ATE1 and ATI0. Lines and arrival times run in parallel, so one
        // index serves both.
        for (qsizetype i = 2; i < lines.size(); ++i) times.push_back(device.arrivals()[size_t(i)]);
        return times;
    }

    // Looks for the first closing text, which is enough because each test of this class scans
    // once.
    bool scanEnded() const { return vp.statusTexts().contains(inside(form->Session).StatusText.MsgSelectPortFile); }
};

TEST_F(SequencerTest, PromptTaStepsFollowEachOkAtOnce) {
    auto device = scriptedTa();
    vp.attach(1, device);
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);

    // Must hold before the times are used, as times[0] and times.back() need at least one query.
    ASSERT_EQ(device->lines().mid(2), Queries);
    const std::vector<qint64> times = queryTimes(*device);
    EXPECT_NEAR(double(times[0]), 2600.0, 10.0) << "first query 100 ms after the evaluation";
    // Each step: reply 10 ms after the query, delivered after 250 ms of silence, then the
    // 2 ms interval; far from the 1000 ms of an unanswered step.
    for (size_t i = 1; i < times.size(); ++i) {
        const qint64 gap = times[i] - times[i - 1];
        // The lower bound is 10 + 250 + 2 = 262 ms, and the upper one allows 10 ms more.
        EXPECT_GE(gap, ReplyDelayMs + 250 + 2) << "step " << i;
        EXPECT_LE(gap, ReplyDelayMs + 250 + 2 + 10) << "step " << i;
    }
    // The last answer is not awaited: the parse and the closing tick follow 100 ms later.
    EXPECT_NEAR(double(vp.nowMs()), double(times.back()) + 100.0, 10.0);
    EXPECT_FALSE(vp.isPortOpen(1));
    EXPECT_TRUE(vp.boxes().empty());
}

TEST_F(SequencerTest, CallTypeQueryHidesTheWaitNotice) {
    auto device = scriptedTa();
    vp.attach(1, device);
    start();
    runUntil([&] { return inside(form->Session).WorkMode == 4; }, ScanLimitMs);
    // Shown by hand once the evaluation is over, so that the step with the call-type query is what
    // hides it.
    form->Button4->show();
    runUntil([&] { return device->lines().contains("ATCODEC?\r"); }, ScanLimitMs);
    EXPECT_FALSE(form->Button4->isHidden()) << "still shown before the call-type query";
    runUntil([&] { return device->lines().contains("AT&N?\r"); }, ScanLimitMs);
    // The device notes the query on arrival; a few more milliseconds let that step finish, long
    // before the next one is due.
    vp.advance(5);
    EXPECT_TRUE(form->Button4->isHidden());
}

TEST_F(SequencerTest, SilentTaGivesTwelveStepsOfOneSecond) {
    // With answerAll false the device stays silent after the probe, so each step has to run into
    // its time limit.
    auto device = scriptedTa({}, false);
    vp.attach(1, device);
    start();
    // Stops after the probe and before the parse, which leaves time to note the controls and to
    // enter an MSN that the parse must keep.
    runUntil([&] { return inside(form->Session).WorkMode == 4; }, ScanLimitMs);
    TForm1& f = *form;
    const int country = f.CountryType->ItemIndex();
    const int dialS = f.DialS->ItemIndex();
    const QString spid1 = f.SPID1->text();
    f.MSN2->setText("222");
    // Both must begin at 0, or the change to 1 without an answer could not be seen.
    ASSERT_EQ(f.CodeC->ItemIndex(), 0);
    ASSERT_EQ(f.CallC->ItemIndex(), 0);

    runUntil([&] { return scanEnded(); }, ScanLimitMs);

    const std::vector<qint64> times = queryTimes(*device);
    ASSERT_EQ(times.size(), 12u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(double(times[i] - times[i - 1]), 1000.0, 2.0) << "step " << i;

    EXPECT_EQ(f.CodeC->ItemIndex(), 1) << "u-Law";
    EXPECT_EQ(f.CallC->ItemIndex(), 1) << "3.1K Audio";
    EXPECT_EQ(f.CountryType->ItemIndex(), country);
    EXPECT_EQ(f.DialS->ItemIndex(), dialS);
    EXPECT_EQ(f.SPID1->text(), spid1);
    EXPECT_EQ(f.MSN2->text(), "222");

    EXPECT_EQ(f.CurSettings.CodeC, 1);
    EXPECT_EQ(f.CurSettings.CallC, 1);
    // Settings without an answer enter CurSettings as the form shows them, including the MSN typed
    // in during the read-back.
    EXPECT_EQ(f.CurSettings.DialS, dialS);
    EXPECT_EQ(f.CurSettings.MSN2, "222");
    EXPECT_TRUE(vp.boxes().empty());
}

TEST_F(SequencerTest, ReadsTheTaModelsStoredSettings) {
    // Its destructor removes the directory, so it has to live until the scan that uses the state
    // file is over.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim::TaSettings stored;
    stored.switchType = 12;
    stored.spid0 = "0101";
    stored.spid1 = "0202";
    stored.standbySeconds = 10;
    stored.muLaw = true;
    stored.audio31k = true;
    // The second pair has no SAD and the third no number, which shows that each half can be empty
    // without shifting the other.
    stored.msn = {sim::MsnPair{"111", "1"}, sim::MsnPair{"222", ""}, sim::MsnPair{"", "3"}, sim::MsnPair{"444", "4"}};
    const std::string stateFile = dir.filePath("ta.state").toStdString();
    // The file must be complete before the TA model is attached with its path; a failed save would
    // make the checks below meaningless.
    ASSERT_TRUE(sim::saveSettings(stateFile, stored));

    attachTa(2, taOptions([&](sim::TaOptions& o) { o.stateFile = stateFile; }));
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);

    TForm1& f = *form;
    EXPECT_EQ(f.CountryType->ItemIndex(), 12);
    EXPECT_TRUE(f.Label6->isEnabled());
    EXPECT_EQ(f.SPID1->text(), "0101");
    EXPECT_EQ(f.SPID2->text(), "0202");
    // The stored 10 seconds appear as entry 7, the first entry being three seconds.
    EXPECT_EQ(f.DialS->ItemIndex(), 7);
    EXPECT_EQ(f.CodeC->ItemIndex(), 1);
    EXPECT_EQ(f.CallC->ItemIndex(), 1);
    EXPECT_EQ(f.MSN1->text(), "111");
    EXPECT_EQ(f.SAD1->text(), "1");
    EXPECT_EQ(f.MSN2->text(), "222");
    EXPECT_EQ(f.SAD2->text(), "");
    EXPECT_EQ(f.MSN3->text(), "");
    EXPECT_EQ(f.SAD3->text(), "3");
    EXPECT_EQ(f.MSN4->text(), "444");
    EXPECT_EQ(f.SAD4->text(), "4");
    EXPECT_EQ(f.CurSettings.MSN4, "444");
    EXPECT_EQ(f.CurSettings.DialS, 7);
    EXPECT_TRUE(f.SetPots->isEnabled());
    EXPECT_EQ(inside(f.Session).WorkMode, 4);
}

TEST_F(SequencerTest, Kpx7730DisablesPotsSetting) {
    // Changes the model reported to ATI5 but not the version text given to ATI0. The panel
    // therefore still names the KPX7710 while SetPots is disabled, so that control follows the
    // settings query and not the panel.
    attachTa(1, taOptions([](sim::TaOptions& o) { o.model = "KPX7730"; }));
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);
    EXPECT_FALSE(form->SetPots->isEnabled());
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
}

TEST_F(SequencerTest, EuroIsdnGreysTheSpidLabels) {
    attachTa(1);  // the model's default switch type is Euro ISDN
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);
    EXPECT_EQ(form->CountryType->ItemIndex(), 6);
    EXPECT_FALSE(form->Label6->isEnabled());
    EXPECT_FALSE(form->Label7->isEnabled());
}

// Must differ from -1, which is a real ItemIndex meaning that no entry is selected.
constexpr int AsDesigned = -2;

// One read-back with a value that fails to convert, the message it must bring and the switch type
// left on the form.
struct BadNumberCase {
    const char* name;
    // Replies by query, without CRs. Queries not listed are answered with a bare OK, so the
    // sequencer still reaches the parse.
    std::map<QByteArray, QByteArray> answers;
    const char* error;
    int country;  // CountryType after the read-back stopped; AsDesigned: untouched
};

void PrintTo(const BadNumberCase& c, std::ostream* os) { *os << c.name; }

// Joins the scripted-device helpers of SequencerTest with a parameter, as these failures are
// checked through a whole scan.
class BadNumberTest : public SequencerTest, public ::testing::WithParamInterface<BadNumberCase> {};

// The parse applies its rules one after another and takes nothing back on an error. With "P=12
// Japan" and "STBY=abc" the switch type is already 12 when the standby value fails; the codec and
// CurSettings come later and keep their old values.
TEST_P(BadNumberTest, ErrorBoxAndTheReadBackStops) {
    const BadNumberCase& c = GetParam();
    std::map<QByteArray, QByteArray> answers = c.answers;
    answers["ATCODEC?"] = "CODEC=U_LAW";  // would be applied after the failing rule
    auto device = scriptedTa(answers);
    vp.attach(1, device);
    start();
    // Read before the scan runs, because AsDesigned cases compare with whatever entry the form
    // starts with.
    const int designedCountry = form->CountryType->ItemIndex();
    runUntil([&] { return !vp.boxes().empty(); }, ScanLimitMs);

    EXPECT_EQ(vp.boxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, c.error);
    EXPECT_EQ(form->CountryType->ItemIndex(), c.country == AsDesigned ? designedCountry : c.country);
    // The U_LAW reply is in the console and would have set entry 1.
    EXPECT_EQ(form->CodeC->ItemIndex(), 0) << "later queries are not applied";
    EXPECT_EQ(form->CurSettings.CodeC, 0) << "CurSettings is not taken";
    EXPECT_EQ(form->CurSettings.CallC, 0);
    EXPECT_FALSE(inside(form->Session).Timer1.enabled());

    // A hundred tick intervals: a scan timer still running would have ended the scan or brought
    // another box by then.
    vp.advance(10000);
    EXPECT_FALSE(scanEnded()) << "Timer1 is not handed back";
    // The read-back is over, so the port it held is closed: a later scan can open it.
    EXPECT_FALSE(vp.isPortOpen(1));
    EXPECT_EQ(inside(form->Session).PortOpened, 0);
    // The session must be idle again after the error, although the closing status text never came.
    EXPECT_EQ(form->Session.job(), Job::Idle);
    EXPECT_EQ(vp.boxes().size(), 1u);
}

// Two digits followed by a blank are cut off as the number, as in "P=12 Japan". In "P=123 x" a
// third digit follows, so the whole text after the equals sign is converted and quoted in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Values, BadNumberTest,
    ::testing::Values(BadNumberCase{"SwitchType", {{"ATP?", "P=X1"}}, "'X1' is not a valid integer value", AsDesigned},
                      BadNumberCase{"SwitchTypeTail", {{"ATP?", "P=123 x"}}, "'123 x' is not a valid integer value", AsDesigned},
                      BadNumberCase{"Standby", {{"ATP?", "P=12 Japan"}, {"ATSTBY?", "STBY=abc"}},
                                    "'abc' is not a valid integer value", 12},
                      // The rule's seconds-to-entry step would overflow on the lowest int.
                      BadNumberCase{"StandbyLowestInt", {{"ATP?", "P=12 Japan"}, {"ATSTBY?", "STBY=-2147483648"}},
                                    "'-2147483648' is not a valid integer value", 12}),
    [](const ::testing::TestParamInfo<BadNumberCase>& info) { return std::string(info.param.name); });

}  // namespace
