// The read-back that follows a detection, on the session alone: the twelve queries and
// their pace against a prompt and a silent TA, the parse rules of each answer as the
// observer and the result get them, an answer pushed out of the bounded console, and a
// value that does not convert (the read-back ends failed, naming the value).

#include "SessionFixture.h"
#include "support/ReadBackReplies.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

using readback::Queries;
using readback::answer;
constexpr qint64 ScanLimitMs = 40000;
constexpr qint64 ReplyDelayMs = 10;


class ReadBackTest : public SessionFixture {
protected:
    // A TA with echo that answers the probe and each query with the given line; the other
    // queries with OK alone, or not at all.
    std::shared_ptr<ScriptedDevice> attachScriptedTa(const std::map<QByteArray, QByteArray>& answers = {},
                                                     bool answerAll = true) {
        auto device = attachScripted();
        readback::answerAsTa(*device, answers, answerAll, ReplyDelayMs);
        return device;
    }

    // The probe of the TA's port and its read-back, to the end.
    void probeToTheEnd() {
        session.ProbePort(TaCom);
        ASSERT_EQ(session.job(), Job::Scan);
        runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs);
    }

    // When each query reached the device (after ATE1 and ATI0).
    static std::vector<qint64> queryTimes(const ScriptedDevice& device) {
        std::vector<qint64> times;
        for (qsizetype i = 2; i < device.lines().size(); ++i) times.push_back(device.arrivals()[size_t(i)]);
        return times;
    }
};

// ---- the parse rules

using Fields = settings::ReadBack;

struct ParseCase {
    const char* name;
    const char* query;
    const char* line;  // the TA's answer line
    std::function<void(const Fields&)> check;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTest : public ReadBackTest, public ::testing::WithParamInterface<ParseCase> {};

// One query answered with a value line, the others with OK alone: the rule of that query
// gives its field (-1: a value that names no entry); a field whose answer has no value
// stays unread (the page keeps it).
TEST_P(ParseTest, AppliesTheRuleOfTheQuery) {
    const ParseCase& c = GetParam();
    attachScriptedTa({{c.query, c.line}});
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());

    ASSERT_EQ(observer.reads.size(), 1u);
    c.check(observer.reads[0]);
    EXPECT_FALSE(observer.reads[0].Error.has_value());
    const JobResult& r = lastResult();
    EXPECT_EQ(r.outcome, Outcome::Succeeded);
    ASSERT_TRUE(r.settings.has_value()) << "the result carries what the observer got";
    c.check(*r.settings);
    EXPECT_EQ(boxCount(), 0);
}

auto country(std::optional<int> entry) {
    return [=](const Fields& f) { EXPECT_EQ(f.CountryType, entry); };
}

auto spids(std::optional<QString> first, std::optional<QString> second) {
    return [=](const Fields& f) {
        EXPECT_EQ(f.SPID1, first);
        EXPECT_EQ(f.SPID2, second);
    };
}

auto pair(size_t index, std::optional<QString> msn, std::optional<QString> sad) {
    return [=](const Fields& f) {
        for (size_t i = 0; i < settings::PotsCount; ++i) {
            EXPECT_EQ(f.MSN[i], i == index ? msn : std::nullopt) << "pair " << i;
            EXPECT_EQ(f.SAD[i], i == index ? sad : std::nullopt) << "pair " << i;
        }
    };
}

auto dial(std::optional<int> entry) {
    return [=](const Fields& f) { EXPECT_EQ(f.DialS, entry); };
}

auto codec(int value) {
    return [=](const Fields& f) { EXPECT_EQ(f.CodeC, value); };
}

auto call(int value) {
    return [=](const Fields& f) { EXPECT_EQ(f.CallC, value); };
}

auto potsFixed(bool fixed) {
    return [=](const Fields& f) { EXPECT_EQ(f.PotsFixed, fixed); };
}

const std::optional<QString> Unread;

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseTest,
    ::testing::Values(
        ParseCase{"SwitchTypeBlankDigitColon", "ATP?", "P= 6:Euro ISDN", country(6)},
        ParseCase{"SwitchTypeTwoDigitsBlank", "ATP?", "P=12 Japan", country(12)},
        ParseCase{"SwitchTypeDigitColon", "ATP?", "P=1:", country(1)},
        ParseCase{"SwitchTypeBlankTwoDigitsBlank", "ATP?", "P= 18 ", country(18)},
        ParseCase{"SwitchTypeDigitAlone", "ATP?", "P=7", country(7)},
        ParseCase{"SwitchTypeTwoDigitsAlone", "ATP?", "P=21", country(21)},
        ParseCase{"SwitchTypeWithoutEntry", "ATP?", "P=40", country(-1)},
        ParseCase{"SwitchTypeWithoutEquals", "ATP?", "P 6:Euro ISDN", country(std::nullopt)},
        ParseCase{"Spid0", "ATSPID0?", "SPID0=0123456", spids(QStringLiteral("0123456"), Unread)},
        ParseCase{"Spid1Empty", "ATSPID1?", "SPID1=", spids(Unread, QString())},
        ParseCase{"SpidValueKeptWhole", "ATSPID0?", "SPID0= 01 x=2", spids(QStringLiteral(" 01 x=2"), Unread)},
        ParseCase{"SpidWithoutEquals", "ATSPID0?", "SPID0 none", spids(Unread, Unread)},
        ParseCase{"PairNumberNameSad", "AT&ZI0?", "ZI0=123,name=56", pair(0, QStringLiteral("123"), QStringLiteral("56"))},
        ParseCase{"PairSadKeepsFurtherEquals", "AT&ZI0?", "ZI0=1,a=b=c", pair(0, QStringLiteral("1"), QStringLiteral("b=c"))},
        ParseCase{"PairEmptySad", "AT&ZI1?", "ZI1=777,SAD=", pair(1, QStringLiteral("777"), QString())},
        ParseCase{"PairNumberOnly", "AT&ZO0?", "ZO0=42", pair(2, QStringLiteral("42"), QString())},
        ParseCase{"PairEmptyNumber", "AT&ZO1?", "ZO1=,x=9", pair(3, QString(), QStringLiteral("9"))},
        ParseCase{"PairSingleEquals", "AT&ZO1?", "=555", pair(3, QStringLiteral("555"), QString())},
        ParseCase{"PairWithoutEquals", "AT&ZI0?", "ZI0 123", pair(0, Unread, Unread)},
        ParseCase{"StandbyTen", "ATSTBY?", "STBY=10", dial(7)},
        ParseCase{"StandbyThree", "ATSTBY?", "STBY=3", dial(0)},
        ParseCase{"StandbyTwo", "ATSTBY?", "STBY=2", dial(-1)},
        ParseCase{"StandbyEleven", "ATSTBY?", "STBY=11", dial(-1)},
        ParseCase{"StandbyWithoutEquals", "ATSTBY?", "STBY 5", dial(std::nullopt)},
        ParseCase{"CodecALaw", "ATCODEC?", "CODEC=A_LAW", codec(0)},
        ParseCase{"CodecULaw", "ATCODEC?", "CODEC=U_LAW", codec(1)},
        ParseCase{"CodecWordWithoutEquals", "ATCODEC?", "A_LAW", codec(0)},
        ParseCase{"CallSpeech", "AT&N?", "&N=SPEECH", call(0)},
        ParseCase{"CallAudio", "AT&N?", "&N=AUDIO 3.1K", call(1)},
        ParseCase{"CallLowerCase", "AT&N?", "&N=speech", call(1)},
        ParseCase{"ModelWithoutPotsSetting", "ATI5", "KPX7730", potsFixed(true)},
        ParseCase{"OtherModel", "ATI5", "KPX7710", potsFixed(false)},
        // Without any value only the codec and the call type are read, as u-Law and 3.1K.
        ParseCase{"NoAnswers", "ATZ", "",
                  [](const Fields& f) {
                      EXPECT_EQ(f.CodeC, 1);
                      EXPECT_EQ(f.CallC, 1);
                      EXPECT_EQ(f.CountryType, std::nullopt);
                      EXPECT_EQ(f.DialS, std::nullopt);
                      EXPECT_EQ(f.SPID1, Unread);
                      EXPECT_EQ(f.MSN[3], Unread);
                      EXPECT_EQ(f.SAD[3], Unread);
                      EXPECT_FALSE(f.PotsFixed);
                  }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The model's answer to ATI5 is named in the result.
TEST_F(ReadBackTest, ResultNamesTheModel) {
    attachScriptedTa({{"ATI5", "KPX7730"}});
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());
    EXPECT_EQ(lastResult().model, QStringLiteral("KPX7730"));
    EXPECT_EQ(lastResult().version, QStringLiteral("ISDN TA SCRIPTED V1"));
}

// The console keeps at most about 1000 characters: an answer that a long delivery pushed
// out before the parse counts as missing; one that came after is read.
TEST_F(ReadBackTest, AnswerPushedOutOfTheConsoleCountsAsMissing) {
    auto device = attachScriptedTa({{"ATSTBY?", "STBY=10"}});
    device->on("ATCODEC?\r", QByteArray(1000, 'x'), ReplyDelayMs);
    device->on("ATCODEC?\r", answer("ATCODEC?", "CODEC=A_LAW"), 400);
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());

    ASSERT_EQ(observer.reads.size(), 1u);
    EXPECT_EQ(observer.reads[0].DialS, std::nullopt) << "pushed out";
    EXPECT_EQ(observer.reads[0].CodeC, 0);
}

// ---- the pace of the queries

// A TA that answers at once: each query follows the OK of the one before (its delivery
// after 250 ms of silence, then 2 ms); the last answer is not awaited: the parse and the
// end of the job follow 100 ms after the last query.
TEST_F(ReadBackTest, PromptTaStepsFollowEachOkAtOnce) {
    auto device = attachScriptedTa();
    const qint64 start = vp.nowMs();
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());

    ASSERT_EQ(device->lines().mid(2), Queries);
    const std::vector<qint64> times = queryTimes(*device);
    EXPECT_NEAR(double(times[0] - start), 2600.0, 10.0) << "first query 100 ms after the evaluation";
    for (size_t i = 1; i < times.size(); ++i) {
        const qint64 gap = times[i] - times[i - 1];
        EXPECT_GE(gap, ReplyDelayMs + 250 + 2) << "step " << i;
        EXPECT_LE(gap, ReplyDelayMs + 250 + 2 + 10) << "step " << i;
    }
    EXPECT_NEAR(double(vp.nowMs()), double(times.back()) + 100.0, 10.0);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(boxCount(), 0);
}

// A TA that answers no query: twelve steps of one second each; nothing is read but the
// codec and call type, which default to u-Law and 3.1K Audio.
TEST_F(ReadBackTest, SilentTaGivesTwelveStepsOfOneSecond) {
    auto device = attachScriptedTa({}, false);
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());

    const std::vector<qint64> times = queryTimes(*device);
    ASSERT_EQ(times.size(), 12u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(double(times[i] - times[i - 1]), 1000.0, 2.0) << "step " << i;

    ASSERT_EQ(observer.reads.size(), 1u);
    const Fields& f = observer.reads[0];
    EXPECT_EQ(f.CodeC, 1);
    EXPECT_EQ(f.CallC, 1);
    EXPECT_EQ(f.CountryType, std::nullopt);
    EXPECT_EQ(f.DialS, std::nullopt);
    EXPECT_EQ(f.SPID1, Unread);
    EXPECT_EQ(f.MSN[1], Unread);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_EQ(boxCount(), 0);
}

// ---- a value that does not convert

struct BadNumberCase {
    const char* name;
    std::map<QByteArray, QByteArray> answers;
    const char* error;
    std::optional<int> country;  // read before the failing rule
};

void PrintTo(const BadNumberCase& c, std::ostream* os) { *os << c.name; }

class BadNumberTest : public ReadBackTest, public ::testing::WithParamInterface<BadNumberCase> {};

// The read-back ends at the value: an error box, the fields read before it reported and
// none after, a failed result naming the value, the port closed, and the scan never comes
// to its normal end.
TEST_P(BadNumberTest, ErrorBoxAndTheReadBackStops) {
    const BadNumberCase& c = GetParam();
    std::map<QByteArray, QByteArray> answers = c.answers;
    answers["ATCODEC?"] = "CODEC=U_LAW";  // would be read after the failing rule
    attachScriptedTa(answers);
    ASSERT_NO_FATAL_FAILURE(probeToTheEnd());

    ASSERT_EQ(boxCount(), 1);
    EXPECT_TRUE(boxShown(QString::fromLatin1(c.error)));
    EXPECT_EQ(vp.boxes()[0].kind, platform::BoxKind::Error);

    ASSERT_EQ(observer.reads.size(), 1u);
    const Fields& f = observer.reads[0];
    EXPECT_EQ(f.Error, QString::fromLatin1(c.error));
    EXPECT_EQ(f.CountryType, c.country);
    EXPECT_EQ(f.CodeC, std::nullopt) << "later answers are not read";
    EXPECT_EQ(f.CallC, std::nullopt);

    ASSERT_EQ(observer.results.size(), 1u);
    const JobResult& r = lastResult();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, Reason::ReplyUnreadable);
    ASSERT_TRUE(r.why.has_value()) << "the conversion's error, typed";
    EXPECT_EQ(i18n::english(*r.why), QString::fromLatin1(c.error));
    EXPECT_EQ(session.step(), Step::ParseFailed);
    EXPECT_FALSE(vp.isPortOpen(TaCom)) << "a later scan can open it";

    const qsizetype statuses = observer.statuses.size();
    vp.advance(10000);
    EXPECT_EQ(observer.statuses.size(), statuses);
    EXPECT_FALSE(observer.statuses.contains(englishOf(StatusMoment::SelectPortFile)));
    EXPECT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(boxCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadNumberTest,
    ::testing::Values(BadNumberCase{"SwitchType", {{"ATP?", "P=X1"}}, "'X1' is not a valid integer value", std::nullopt},
                      BadNumberCase{"SwitchTypeTail", {{"ATP?", "P=123 x"}}, "'123 x' is not a valid integer value",
                                    std::nullopt},
                      BadNumberCase{"Standby", {{"ATP?", "P=12 Japan"}, {"ATSTBY?", "STBY=abc"}},
                                    "'abc' is not a valid integer value", 12},
                      // The rule's seconds-to-entry step would overflow on the lowest int.
                      BadNumberCase{"StandbyLowestInt", {{"ATP?", "P=12 Japan"}, {"ATSTBY?", "STBY=-2147483648"}},
                                    "'-2147483648' is not a valid integer value", 12}),
    [](const ::testing::TestParamInfo<BadNumberCase>& info) { return std::string(info.param.name); });

}  // namespace
