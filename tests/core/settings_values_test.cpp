// The settings as values, without a session: the read-back's parse of the console, the
// completion of each set command from a record, and the settings table's checks (rooms,
// characters) that both front ends apply before a write.

#include "core/Lists.h"
#include "core/Settings.h"
#include "platform/ConsoleText.h"
#include "support/SerialPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace {

using settings::ReadBack;
using settings::SettingsRecord;

// ---------------------------------------------------------------- parseReadBack

// The TA's answer to a query with echo on, as one delivery: echo, answer line, OK.
QString answer(const char* query, const char* line) {
    // The echoed query ends in CR CR LF, the answer line is followed by an empty line, and OK
    // closes the delivery. answer("ATP?", "P=7") is thus "ATP?\r\r\nP=7\r\n\r\nOK\r\n".
    return QString::fromLatin1(query) + QStringLiteral("\r\r\n") + QString::fromLatin1(line) +
           QStringLiteral("\r\n\r\nOK\r\n");
}

// The console lines after these deliveries, as the session's console holds them.
QStringList consoleOf(const QStringList& deliveries) {
    // One console takes the deliveries in the given order, so the parse sees the lines of the
    // first query before those of the second. The cases on a conversion error depend on that
    // order.
    platform::ConsoleText console;
    for (const QString& text : deliveries) console.Add(text);
    return console.Lines();
}

std::string show(const std::optional<int>& v) { return v ? std::to_string(*v) : "absent"; }
// The quotes keep a value that was read as empty apart from one that was not read: the first
// prints as "", the second as absent.
std::string show(const std::optional<QString>& v) { return v ? '"' + v->toStdString() + '"' : "absent"; }
std::string show(bool v) { return v ? "true" : "false"; }

// Field by field, naming every field that differs.
testing::AssertionResult sameReadBack(const ReadBack& actual, const ReadBack& expected) {
    // Differences are collected instead of returned at the first one, so one failure message names
    // them together.
    std::ostringstream diff;
    // The lambda is generic because the fields have different types; overload resolution picks the
    // show() for each. Comparing optionals this way makes an absent value differ from an empty
    // string.
    auto field = [&](const std::string& name, const auto& a, const auto& e) {
        if (a != e) diff << name << " is " << show(a) << ", expected " << show(e) << "; ";
    };
    field("CountryType", actual.CountryType, expected.CountryType);
    field("SPID1", actual.SPID1, expected.SPID1);
    field("SPID2", actual.SPID2, expected.SPID2);
    // Index i stands for the same pair in both arrays: 0 and 1 are filled from ZI0 and ZI1, 2 and
    // 3 from ZO0 and ZO1.
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        field("MSN[" + std::to_string(i) + "]", actual.MSN[i], expected.MSN[i]);
        field("SAD[" + std::to_string(i) + "]", actual.SAD[i], expected.SAD[i]);
    }
    field("DialS", actual.DialS, expected.DialS);
    field("CodeC", actual.CodeC, expected.CodeC);
    field("CallC", actual.CallC, expected.CallC);
    field("PotsFixed", actual.PotsFixed, expected.PotsFixed);
    field("Error", actual.Error, expected.Error);
    const std::string text = diff.str();
    // Success means that no field() call above found a difference. A field added to ReadBack needs
    // its own field() call, or the cases pass whatever it holds.
    if (text.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << text;
}

// What a console without the codec and call-type answers gives: those two rules read
// "not A_LAW" and "not SPEECH" into u-Law and 3.1K Audio.
ReadBack withoutAnswers() {
    ReadBack r;
    r.CodeC = 1;
    r.CallC = 1;
    return r;
}

// Builds an expected result by changing a copy of r. The default base already holds the codec and
// call type that a parse running to its end gives; cases where the parse stops on a bad number
// pass ReadBack{} instead, because those two are then not set.
ReadBack with(const std::function<void(ReadBack&)>& change, ReadBack r = withoutAnswers()) {
    change(r);
    return r;
}

// One console and the ReadBack it must give. The name becomes part of the test's name, so it has
// to be unique within its table and made of letters, digits or underscores.
struct ParseCase {
    const char* name;
    QStringList deliveries;
    ReadBack expected;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// ParseCase. Failures then show the case's name instead of the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseReadBack : public ::testing::TestWithParam<ParseCase> {};

// Compares the whole ReadBack, not just the field the case is about, so a rule that also writes
// into a neighbouring field fails here. The deliveries pass through ConsoleText first, as the
// parser takes lines and not raw text.
TEST_P(ParseReadBack, ReadsTheRuleOfEachQuery) {
    const ParseCase& c = GetParam();
    EXPECT_TRUE(sameReadBack(settings::parseReadBack(consoleOf(c.deliveries)), c.expected));
}

// Three outcomes are kept apart: a code in the list gives its number, with or without a leading
// blank or a name after it; a number past the last entry, 27, gives -1; an answer without an
// equals sign leaves the field absent. So "P= 6:Euro ISDN" gives 6, "P=28" gives -1 and "P 6:Euro
// ISDN" gives nothing.
const ParseCase switchTypeCases[] = {
    {"BlankDigitColon", {answer("ATP?", "P= 6:Euro ISDN")}, with([](ReadBack& r) { r.CountryType = 6; })},
    {"TwoDigitsBlank", {QStringLiteral("ATP?\r\r\nP=12 Japan\r\n\r\nOK\r\n")}, with([](ReadBack& r) { r.CountryType = 12; })},
    {"DigitColonNoName", {answer("ATP?", "P=1:")}, with([](ReadBack& r) { r.CountryType = 1; })},
    {"BlankTwoDigitsBlank", {answer("ATP?", "P= 18 ")}, with([](ReadBack& r) { r.CountryType = 18; })},
    {"DigitAlone", {answer("ATP?", "P=7")}, with([](ReadBack& r) { r.CountryType = 7; })},
    {"TwoDigitsAlone", {answer("ATP?", "P=21")}, with([](ReadBack& r) { r.CountryType = 21; })},
    {"LastEntry", {answer("ATP?", "P=27 USA(NTI/DMS)")}, with([](ReadBack& r) { r.CountryType = 27; })},
    {"CodeWithoutEntry", {answer("ATP?", "P=40")}, with([](ReadBack& r) { r.CountryType = -1; })},
    {"FirstCodePastTheList", {answer("ATP?", "P=28")}, with([](ReadBack& r) { r.CountryType = -1; })},
    {"WithoutEquals", {answer("ATP?", "P 6:Euro ISDN")}, withoutAnswers()},
};
// The lambda supplies the last part of the test's name, as in
// SwitchType/ParseReadBack.ReadsTheRuleOfEachQuery/BlankDigitColon, in place of a running index
// that would shift when a case is inserted.
INSTANTIATE_TEST_SUITE_P(SwitchType, ParseReadBack, ::testing::ValuesIn(switchTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything after the first equals sign is the value, with its blanks and further equals signs:
// "SPID0= 01 x=2" gives " 01 x=2". "SPID1=" gives an empty value, which is not the same as absent.
const ParseCase spidCases[] = {
    {"Spid0", {answer("ATSPID0?", "SPID0=0123456")}, with([](ReadBack& r) { r.SPID1 = "0123456"; })},
    {"Spid1Empty", {answer("ATSPID1?", "SPID1=")}, with([](ReadBack& r) { r.SPID2 = ""; })},
    {"ValueKeptWhole", {answer("ATSPID0?", "SPID0= 01 x=2")}, with([](ReadBack& r) { r.SPID1 = " 01 x=2"; })},
    {"BothInOneDelivery",
     {answer("ATSPID0?", "SPID0=11") + answer("ATSPID1?", "SPID1=22")},
     with([](ReadBack& r) {
         // The TA counts from 0 and the fields from 1: ATSPID0 fills SPID1 and ATSPID1 fills
         // SPID2. Both answers are found although they arrive in one delivery.
         r.SPID1 = "11";
         r.SPID2 = "22";
     })},
    {"WithoutEquals", {answer("ATSPID0?", "SPID0 none")}, withoutAnswers()},
};
INSTANTIATE_TEST_SUITE_P(Spid, ParseReadBack, ::testing::ValuesIn(spidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The number runs from the first equals sign to the comma, and the SAD is what follows the next
// equals sign. The word between them is not checked: "name", "a" and "x" serve as well as "SAD".
// "ZI0=1,a=b=c" gives the number "1" and the SAD "b=c".
const ParseCase pairCases[] = {
    {"NumberNameSad", {answer("AT&ZI0?", "ZI0=123,name=56")}, with([](ReadBack& r) {
         r.MSN[0] = "123";
         r.SAD[0] = "56";
     })},
    {"SadKeepsFurtherEquals", {answer("AT&ZI0?", "ZI0=1,a=b=c")}, with([](ReadBack& r) {
         r.MSN[0] = "1";
         r.SAD[0] = "b=c";
     })},
    {"SecondPairEmptySad", {answer("AT&ZI1?", "ZI1=777,SAD=")}, with([](ReadBack& r) {
         r.MSN[1] = "777";
         r.SAD[1] = "";
     })},
    {"CallingPairNumberOnly", {answer("AT&ZO0?", "ZO0=42")}, with([](ReadBack& r) {
         // ZO0 fills index 2, behind the two ZI pairs. An answer without a comma still sets the
         // SAD, to an empty string and not to absent.
         r.MSN[2] = "42";
         r.SAD[2] = "";
     })},
    {"SecondCallingPairEmptyNumber", {answer("AT&ZO1?", "ZO1=,x=9")}, with([](ReadBack& r) {
         r.MSN[3] = "";
         r.SAD[3] = "9";
     })},
    {"WithoutEquals", {answer("AT&ZI0?", "ZI0 123")}, withoutAnswers()},
};
INSTANTIATE_TEST_SUITE_P(MsnSad, ParseReadBack, ::testing::ValuesIn(pairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The TA answers in seconds, while the read-back holds the position in a list that runs from 3 to
// 10, so the field is the seconds less 3: 10 gives 7 and 3 gives 0. The numbers 2 and 11 lie just
// outside the list and give -1.
const ParseCase standbyCases[] = {
    {"Ten", {answer("ATSTBY?", "STBY=10")}, with([](ReadBack& r) { r.DialS = 7; })},
    {"Three", {answer("ATSTBY?", "STBY=3")}, with([](ReadBack& r) { r.DialS = 0; })},
    {"Two", {answer("ATSTBY?", "STBY=2")}, with([](ReadBack& r) { r.DialS = -1; })},
    {"Eleven", {answer("ATSTBY?", "STBY=11")}, with([](ReadBack& r) { r.DialS = -1; })},
    {"WithoutEquals", {answer("ATSTBY?", "STBY 5")}, withoutAnswers()},
};
INSTANTIATE_TEST_SUITE_P(Standby, ParseReadBack, ::testing::ValuesIn(standbyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These rules look for a word in the answer and need no equals sign, so a bare "A_LAW" counts.
// Case matters: "speech" is not SPEECH and reads as 3.1K Audio. An answer with another word gives
// the same result as no answer at all, which is why several cases expect withoutAnswers().
const ParseCase wordCases[] = {
    {"CodecALaw", {answer("ATCODEC?", "CODEC=A_LAW")}, with([](ReadBack& r) { r.CodeC = 0; })},
    {"CodecULaw", {answer("ATCODEC?", "CODEC=U_LAW")}, withoutAnswers()},
    {"CodecWordWithoutEquals", {answer("ATCODEC?", "A_LAW")}, with([](ReadBack& r) { r.CodeC = 0; })},
    {"CallSpeech", {answer("AT&N?", "&N=SPEECH")}, with([](ReadBack& r) { r.CallC = 0; })},
    {"CallAudio", {answer("AT&N?", "&N=AUDIO 3.1K")}, withoutAnswers()},
    {"CallLowerCaseIsNotSpeech", {answer("AT&N?", "&N=speech")}, withoutAnswers()},
    {"ModelWithFixedPots", {answer("ATI5", "KPX7730")}, with([](ReadBack& r) { r.PotsFixed = true; })},
    {"OtherModel", {answer("ATI5", "KPX7710")}, withoutAnswers()},
    {"NoAnswerAtAll", {answer("ATZ", "")}, withoutAnswers()},
};
INSTANTIATE_TEST_SUITE_P(Words, ParseReadBack, ::testing::ValuesIn(wordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every query answered as the TA model answers them, one delivery each.
const ParseCase wholeCases[] = {
    {"EveryQuery",
     {answer("ATP?", "P=12 Japan"), answer("ATSPID0?", "SPID0=0101"), answer("ATSPID1?", "SPID1=0202"),
      answer("AT&ZI0?", "ZI0=111,SAD=1"), answer("AT&ZI1?", "ZI1=222,SAD="), answer("AT&ZO0?", "ZO0=,SAD=3"),
      answer("AT&ZO1?", "ZO1=444,SAD=4"), answer("ATSTBY?", "STBY=9"), answer("ATCODEC?", "CODEC=A_LAW"),
      answer("AT&N?", "&N=SPEECH"), answer("ATI5", "KPX7730"), answer("ATI5", "KPX7730")},
     with([](ReadBack& r) {
         r.CountryType = 12;
         r.SPID1 = "0101";
         r.SPID2 = "0202";
         // Position in the array follows the queries ZI0, ZI1, ZO0, ZO1. The third number is
         // present but empty, because "ZO0=,SAD=3" was answered with nothing before the comma.
         r.MSN = {QString("111"), QString("222"), QString(""), QString("444")};
         r.SAD = {QString("1"), QString(""), QString("3"), QString("4")};
         // The answer was 9 seconds, and 9 less 3 is entry 6.
         r.DialS = 6;
         r.CodeC = 0;
         r.CallC = 0;
         r.PotsFixed = true;
     })},
};
INSTANTIATE_TEST_SUITE_P(Whole, ParseReadBack, ::testing::ValuesIn(wholeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A number that does not convert stops the parse: the fields read before it stay, none
// after it is read, not even the codec and call type that are always read otherwise.
const ParseCase errorCases[] = {
    {"SwitchTypeLetter",
     {answer("ATP?", "P=X1"), answer("ATCODEC?", "CODEC=A_LAW")},
     with([](ReadBack& r) { r.Error = "'X1' is not a valid integer value"; }, ReadBack{})},
    {"SwitchTypeTail",
     {answer("ATP?", "P=123 x")},
     with([](ReadBack& r) { r.Error = "'123 x' is not a valid integer value"; }, ReadBack{})},
    {"StandbyAfterEarlierFields",
     {answer("ATP?", "P=12 Japan"), answer("ATSPID0?", "SPID0=77"), answer("AT&ZO1?", "ZO1=5,SAD=6"),
      answer("ATSTBY?", "STBY=abc"), answer("ATCODEC?", "CODEC=A_LAW"), answer("AT&N?", "&N=SPEECH"),
      answer("ATI5", "KPX7730")},
     with(
         [](ReadBack& r) {
             // The switch type, the SPID and the pair are read before the standby fails on "abc",
             // so they stay. The console also holds good answers for the codec, the call type and
             // the model, yet the expected result, built on ReadBack{}, has none of them.
             r.CountryType = 12;
             r.SPID1 = "77";
             r.MSN[3] = "5";
             r.SAD[3] = "6";
             // The message quotes the text after the equals sign as it came, as in the case above
             // where the blank and the tail of "123 x" are kept.
             r.Error = "'abc' is not a valid integer value";
         },
         ReadBack{})},
};
// The numbers at the ends of the int range: a value converts only when what the rule
// computes from it fits an int too; one that would not is a conversion error.
const ParseCase rangeCases[] = {
    {"StandbyLowestInt",
     {answer("ATSTBY?", "STBY=-2147483648"), answer("ATCODEC?", "CODEC=A_LAW")},
     with([](ReadBack& r) { r.Error = "'-2147483648' is not a valid integer value"; }, ReadBack{})},
    {"StandbyLowestThatFits", {answer("ATSTBY?", "STBY=-2147483645")}, with([](ReadBack& r) { r.DialS = -1; })},
    {"StandbyHighestInt", {answer("ATSTBY?", "STBY=2147483647")}, with([](ReadBack& r) { r.DialS = -1; })},
    {"StandbyPastInt",
     {answer("ATSTBY?", "STBY=2147483648")},
     with([](ReadBack& r) { r.Error = "'2147483648' is not a valid integer value"; }, ReadBack{})},
    {"StandbyManyDigits",
     {answer("ATSTBY?", "STBY=-99999999999999999999999")},
     with([](ReadBack& r) { r.Error = "'-99999999999999999999999' is not a valid integer value"; }, ReadBack{})},
    {"SwitchTypeLowestInt", {answer("ATP?", "P=-2147483648")}, with([](ReadBack& r) { r.CountryType = -1; })},
    {"SwitchTypePastInt",
     {answer("ATP?", "P=-2147483649")},
     with([](ReadBack& r) { r.Error = "'-2147483649' is not a valid integer value"; }, ReadBack{})},
};
// The standby rule subtracts 3, so -2147483645 is the lowest text that converts: it gives
// -2147483648, which still fits an int and then counts as outside the list, -1. The switch type is
// used without a subtraction, so there -2147483648 itself converts and gives -1. One lower is an
// error.
INSTANTIATE_TEST_SUITE_P(IntRange, ParseReadBack, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BadNumber, ParseReadBack, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- completeSetCommand

// A record whose every field differs from the others, so a command that takes the wrong
// field shows it.
SettingsRecord distinctRecord() {
    SettingsRecord s;
    s.CountryType = 9;
    s.SPID1 = "0101";
    s.SPID2 = "0202";
    // The record holds the standby as typed text in seconds, unlike ReadBack, whose DialS is a
    // position in the list. "5" here means five seconds, not entry 5.
    s.DialS = "5";
    s.CodeC = 0;
    s.CallC = 0;
    // The numbers have three digits and the SADs one, so a command such as "AT&ZI1=222*2" shows
    // both which pair was taken and which half came first.
    s.MSN = {QString("111"), QString("222"), QString("333"), QString("444")};
    s.SAD = {QString("1"), QString("2"), QString("3"), QString("4")};
    return s;
}

// One item of the set list, without its ";1;OK;" tail, and what completeSetCommand must make of
// it.
struct SetCase {
    const char* name;
    QByteArray listCommand;
    // Left empty when the record of distinctRecord() is used as it is.
    std::function<void(SettingsRecord&)> change;
    QByteArray command;
    // The name reported with the command. It is empty for the codec, the call type and the store.
    QString field;
    bool fits;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class CompleteSetCommand : public ::testing::TestWithParam<SetCase> {};

// Checks the command, the name and the fit together, because a command that does not fit must
// still come back whole and with the right name.
TEST_P(CompleteSetCommand, TakesItsValueFromTheRecord) {
    const SetCase& c = GetParam();
    SettingsRecord record = distinctRecord();
    // A case written with {} holds an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.change) c.change(record);

    const settings::SetCommand out = settings::completeSetCommand(c.listCommand, record);

    EXPECT_EQ(out.command, c.command);
    EXPECT_EQ(out.field, c.field);
    EXPECT_EQ(out.fits, c.fits);
}

// The names are spelled out here instead of being taken from the table, so a changed row name
// makes the cases below fail.
const QString Country = QStringLiteral("Country Type");
const QString Spid1 = QStringLiteral("SPID1");
const QString Spid2 = QStringLiteral("SPID2");
const QString Standby = QStringLiteral("Dial Standby");
const QString Pots1 = QStringLiteral("POTS1 MSN/SAD");
const QString Pots2 = QStringLiteral("POTS2 MSN/SAD");
const QString Pots1Calling = QStringLiteral("POTS1 calling party MSN/SAD");
const QString Pots2Calling = QStringLiteral("POTS2 calling party MSN/SAD");

// Values go out as the record holds them, even those outside the lists: no switch type is sent as
// "ATP=-1" and a typed standby of 12 as "ATSTBY=12". The codec and call type differ: 1 selects the
// second choice and the other values tried fall back to 0. For the call type the digit in the
// list's "AT&N0" is itself replaced, giving "AT&N1". A pair is joined by "*", which stays when
// both halves are empty.
const SetCase setListCases[] = {
    {"SwitchType", "ATP=", {}, "ATP=9", Country, true},
    {"NoSwitchType", "ATP=", [](SettingsRecord& s) { s.CountryType = -1; }, "ATP=-1", Country, true},
    {"Spid1", "ATSPID0=", {}, "ATSPID0=0101", Spid1, true},
    {"Spid2", "ATSPID1=", {}, "ATSPID1=0202", Spid2, true},
    {"EmptySpid", "ATSPID1=", [](SettingsRecord& s) { s.SPID2.clear(); }, "ATSPID1=", Spid2, true},
    {"Standby", "ATSTBY=", {}, "ATSTBY=5", Standby, true},
    {"StandbyTyped", "ATSTBY=", [](SettingsRecord& s) { s.DialS = "12"; }, "ATSTBY=12", Standby, true},
    {"CodecALaw", "ATCODEC=", {}, "ATCODEC=0", QString(), true},
    {"CodecULaw", "ATCODEC=", [](SettingsRecord& s) { s.CodeC = 1; }, "ATCODEC=1", QString(), true},
    {"CodecOtherIsALaw", "ATCODEC=", [](SettingsRecord& s) { s.CodeC = 2; }, "ATCODEC=0", QString(), true},
    {"CodecNoneIsALaw", "ATCODEC=", [](SettingsRecord& s) { s.CodeC = -1; }, "ATCODEC=0", QString(), true},
    {"Pots1", "AT&ZI0=", {}, "AT&ZI0=111*1", Pots1, true},
    {"Pots2", "AT&ZI1=", {}, "AT&ZI1=222*2", Pots2, true},
    {"Pots1Calling", "AT&ZO0=", {}, "AT&ZO0=333*3", Pots1Calling, true},
    {"Pots2Calling", "AT&ZO1=", {}, "AT&ZO1=444*4", Pots2Calling, true},
    {"PairBothEmpty", "AT&ZI1=", [](SettingsRecord& s) { s.MSN[1].clear(); s.SAD[1].clear(); }, "AT&ZI1=*", Pots2, true},
    {"CallSpeech", "AT&N0", {}, "AT&N0", QString(), true},
    {"CallAudio", "AT&N0", [](SettingsRecord& s) { s.CallC = 1; }, "AT&N1", QString(), true},
    {"CallOtherIsSpeech", "AT&N0", [](SettingsRecord& s) { s.CallC = 2; }, "AT&N0", QString(), true},
    {"StoreUnchanged", "AT&W0&W1", {}, "AT&W0&W1", QString(), true},
};
INSTANTIATE_TEST_SUITE_P(SetList, CompleteSetCommand, ::testing::ValuesIn(setListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command and its CR fit 80 places: 79 characters go, 80 are refused with the field's
// name, and the refused command is not cut.
const SetCase limitCases[] = {
    {"Spid1Fills79", "ATSPID0=", [](SettingsRecord& s) { s.SPID1 = QString(71, QLatin1Char('1')); },
     "ATSPID0=" + QByteArray(71, '1'), Spid1, true},
    {"Spid1At80", "ATSPID0=", [](SettingsRecord& s) { s.SPID1 = QString(72, QLatin1Char('1')); },
     "ATSPID0=" + QByteArray(72, '1'), Spid1, false},
    {"Spid2At80", "ATSPID1=", [](SettingsRecord& s) { s.SPID2 = QString(72, QLatin1Char('2')); },
     "ATSPID1=" + QByteArray(72, '2'), Spid2, false},
    {"StandbyFills79", "ATSTBY=", [](SettingsRecord& s) { s.DialS = QString(72, QLatin1Char('9')); },
     "ATSTBY=" + QByteArray(72, '9'), Standby, true},
    {"StandbyAt80", "ATSTBY=", [](SettingsRecord& s) { s.DialS = QString(73, QLatin1Char('9')); },
     "ATSTBY=" + QByteArray(73, '9'), Standby, false},
    {"PairFills79", "AT&ZO1=", [](SettingsRecord& s) { s.MSN[3] = QString(35, QLatin1Char('d')); s.SAD[3] = QString(36, QLatin1Char('D')); },
     "AT&ZO1=" + QByteArray(35, 'd') + '*' + QByteArray(36, 'D'), Pots2Calling, true},
    {"PairAt80", "AT&ZO1=", [](SettingsRecord& s) { s.MSN[3] = QString(36, QLatin1Char('d')); s.SAD[3] = QString(36, QLatin1Char('D')); },
     "AT&ZO1=" + QByteArray(36, 'd') + '*' + QByteArray(36, 'D'), Pots2Calling, false},
    {"FirstPairAt80", "AT&ZI0=", [](SettingsRecord& s) { s.MSN[0] = QString(72, QLatin1Char('a')); s.SAD[0].clear(); },
     "AT&ZI0=" + QByteArray(72, 'a') + '*', Pots1, false},
};
// The longest value follows from the length of the command. "ATSPID0=" has 8 characters, so 71
// more make 79. "ATSTBY=" has 7, so 72 fit. A pair's command has 7 and its "*" takes one more,
// leaving 71 for both halves: 7 + 35 + 1 + 36 = 79. The "*" counts even with an empty SAD, so a
// number of 72 alone makes 80.
INSTANTIATE_TEST_SUITE_P(Limit, CompleteSetCommand, ::testing::ValuesIn(limitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the table

// The read-back list and the set list are made from the table's rows, so every query has
// the rule that reads its answer and every set command but the store the row that
// completes it. They go to the TA line by line: these are the bytes it has always got.
TEST(SettingsTable, TheListsAreTheRowsInTheOrderTheTaIsAskedAndSet) {
    // QStringList compares item by item, so the order and the repeated ATI5 at the end are part of
    // what is checked.
    EXPECT_EQ(design::ListBox5Items(),
              QStringList({"ATP?;1;OK;", "ATSPID0?;1;OK;", "ATSPID1?;1;OK;", "AT&ZI0?;1;OK;", "AT&ZI1?;1;OK;",
                           "AT&ZO0?;1;OK;", "AT&ZO1?;1;OK;", "ATSTBY?;1;OK;", "ATCODEC?;1;OK;", "AT&N?;1;OK;",
                           "ATI5;1;OK;", "ATI5;1;OK;"}));
    // The order is not that of the queries: here the standby and the codec come before the four
    // pairs. The store stands last, behind the commands whose values it is to keep, and AT&N0
    // appears twice.
    EXPECT_EQ(design::ListBox6Items(),
              QStringList({"ATP=;1;OK;", "ATSPID0=;1;OK;", "ATSPID1=;1;OK;", "ATSTBY=;1;OK;", "ATCODEC=;1;OK;",
                           "AT&ZI0=;1;OK;", "AT&ZI1=;1;OK;", "AT&ZO0=;1;OK;", "AT&ZO1=;1;OK;", "AT&N0;1;OK;",
                           "AT&N0;1;OK;", "AT&W0&W1;1;OK;"}));

    // Every row of the table is asked, every row with a command is set.
    for (const settings::Setting& row : settings::table()) {
        SCOPED_TRACE(row.query);
        const auto asked = settings::readBackOrder();
        // The order holds pointers into the table, so the search is by address: a copy of the row
        // with the same contents would not be found.
        EXPECT_NE(std::find(asked.begin(), asked.end(), &row), asked.end());
        // A row may have a null command: it is asked but has nothing to write, so the remaining
        // checks do not apply to it.
        if (!row.command) continue;
        const auto set = settings::writeOrder();
        EXPECT_NE(std::find(set.begin(), set.end(), &row), set.end());
        // The way back from a command has to end at the very same row, which also means that no
        // two rows can share a command.
        EXPECT_EQ(settings::settingOfCommand(row.command), &row);
    }
    // The store belongs to no row, so the lookup gives a null pointer for it.
    EXPECT_EQ(settings::settingOfCommand(settings::StoreCommand), nullptr);
}

// The write's own steps ask the table which row a command of the set list belongs to.
TEST(SettingsTable, ASetCommandIsTheOneOfTheRowThatHoldsTheField) {
    using settings::FieldId;
    struct Case {
        QByteArray command;
        FieldId field;
        bool sets;
    };
    // A pair's command sets two fields, so "AT&ZI0=" is true for both Msn1 and Sad1 but false for
    // Msn2. The command has to match whole: "ATSPID0" without its equals sign sets nothing, nor
    // does the query "ATP?". The store writes no field of its own.
    const Case cases[] = {
        {"ATP=", FieldId::CountryType, true},  {"ATP=", FieldId::Spid1, false},
        {"ATSPID0=", FieldId::Spid1, true},    {"ATSPID1=", FieldId::Spid1, false},
        {"ATSPID1=", FieldId::Spid2, true},    {"ATSPID0", FieldId::Spid1, false},
        {"AT&ZI0=", FieldId::Msn1, true},      {"AT&ZI0=", FieldId::Sad1, true},
        {"AT&ZI0=", FieldId::Msn2, false},     {"AT&ZO1=", FieldId::Sad4, true},
        {"AT&N0", FieldId::CallType, true},    {"ATCODEC=", FieldId::Codec, true},
        {"AT&W0&W1", FieldId::CountryType, false}, {"ATP?", FieldId::CountryType, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings::commandSets(c.command, c.field), c.sets)
            << c.command.toStdString() << " " << settings::fieldOf(c.field).name;
}

// Each field, one rule at a time: the TA's answer to its query, the value the read-back
// gives, the set command that writes that value back, and the value that write leaves
// the TA answering: what was read, unchanged.
struct RuleCase {
    const char* name;
    settings::FieldId field;
    const char* query;
    const char* reply;
    // The value as the field shows it, which for a list field is the entry's name: "Japan" and not
    // 12.
    QString value;
    // For a pair the half that is not under test comes from distinctRecord(), hence the "*1" in
    // "AT&ZI0=5551234*1".
    QByteArray command;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class FieldRule : public ::testing::TestWithParam<RuleCase> {};

// Follows one value around the whole circle: the TA's reply is parsed, the field reads its value
// from the result, the value is put into a record, the row's command is completed from that
// record, and the field tells what the TA will answer after it.
TEST_P(FieldRule, ReadsAValueThatItsSetCommandWritesBack) {
    const RuleCase& c = GetParam();
    const settings::SettingField& field = settings::fieldOf(c.field);
    const settings::Setting& row = settings::settingOf(c.field);
    // The case's query must be the one of the row that holds the field; otherwise the reply below
    // would be read by another rule. Wrapping one side in QByteArray compares the characters,
    // where two plain pointers would compare addresses.
    ASSERT_EQ(QByteArray(row.query), c.query);

    const ReadBack read = settings::parseReadBack(consoleOf({answer(c.query, c.reply)}));
    // Wrapping the expected text makes it a present value, so an empty string, as in Spid2Empty,
    // does not pass for an absent one.
    EXPECT_EQ(field.read(read), settings::Value(c.value));

    SettingsRecord record = distinctRecord();
    // A list field is set by position and not by text, so the name that was read first has to be
    // looked up among its entries.
    if (field.kind == settings::ValueKind::Entry) {
        const qsizetype entry = field.entries().indexOf(c.value);
        // indexOf gives -1 for a name that is not in the list. Stopping here keeps that -1 from
        // going into the record, where it means no choice.
        ASSERT_GE(entry, 0);
        field.setEntry(record, int(entry));
    } else {
        field.setText(record, c.value);
    }
    EXPECT_EQ(settings::completeSetCommand(row.command, record).command, c.command);
    // Together with the check of read() above this closes the circle: what was read and what the
    // write leaves are the same value.
    EXPECT_EQ(field.sent(record), settings::Value(c.value));
}

// Each FieldId used in this table has at least one case. The standby is tried at both ends of its
// list, 3 and 10, and the SAD "x=y" shows that an equals sign inside a value survives the way in
// and out.
const RuleCase ruleCases[] = {
    {"SwitchType", settings::FieldId::CountryType, "ATP?", "P=12 Japan", "Japan", "ATP=12"},
    {"SwitchTypeFirst", settings::FieldId::CountryType, "ATP?", "P= 0:Australia", "Australia", "ATP=0"},
    {"Spid1", settings::FieldId::Spid1, "ATSPID0?", "SPID0=0123456", "0123456", "ATSPID0=0123456"},
    {"Spid2Empty", settings::FieldId::Spid2, "ATSPID1?", "SPID1=", "", "ATSPID1="},
    {"StandbyFirst", settings::FieldId::DialStandby, "ATSTBY?", "STBY=3", "3", "ATSTBY=3"},
    {"StandbyLast", settings::FieldId::DialStandby, "ATSTBY?", "STBY=10", "10", "ATSTBY=10"},
    {"CodecALaw", settings::FieldId::Codec, "ATCODEC?", "CODEC=A_LAW", "A-Law", "ATCODEC=0"},
    {"CodecULaw", settings::FieldId::Codec, "ATCODEC?", "CODEC=U_LAW", "u-Law", "ATCODEC=1"},
    {"CallSpeech", settings::FieldId::CallType, "AT&N?", "&N=SPEECH", "Speech", "AT&N0"},
    {"CallAudio", settings::FieldId::CallType, "AT&N?", "&N=AUDIO 3.1K", "3.1K Audio", "AT&N1"},
    {"Msn1", settings::FieldId::Msn1, "AT&ZI0?", "ZI0=5551234,SAD=1", "5551234", "AT&ZI0=5551234*1"},
    {"Sad1", settings::FieldId::Sad1, "AT&ZI0?", "ZI0=111,SAD=56", "56", "AT&ZI0=111*56"},
    {"Msn2", settings::FieldId::Msn2, "AT&ZI1?", "ZI1=2020,SAD=2", "2020", "AT&ZI1=2020*2"},
    {"Sad2Empty", settings::FieldId::Sad2, "AT&ZI1?", "ZI1=222,SAD=", "", "AT&ZI1=222*"},
    {"Msn3Empty", settings::FieldId::Msn3, "AT&ZO0?", "ZO0=,SAD=3", "", "AT&ZO0=*3"},
    {"Sad3", settings::FieldId::Sad3, "AT&ZO0?", "ZO0=333,SAD=x=y", "x=y", "AT&ZO0=333*x=y"},
    {"Msn4", settings::FieldId::Msn4, "AT&ZO1?", "ZO1=987", "987", "AT&ZO1=987*4"},
    {"Sad4", settings::FieldId::Sad4, "AT&ZO1?", "ZO1=444,SAD=65", "65", "AT&ZO1=444*65"},
};
INSTANTIATE_TEST_SUITE_P(EveryField, FieldRule, ::testing::ValuesIn(ruleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the record holds a field in another form than the read-back, the value a write
// leaves is the one the TA answers with afterwards: the standby's seconds as their entry,
// the codec and call type as the entry their command carries.
TEST(SettingsTable, AValueSentIsWhatTheTaAnswersAfterTheWrite) {
    using settings::FieldId;
    struct Case {
        const char* name;
        FieldId field;
        std::function<void(SettingsRecord&)> change;
        // Absent when the value sent matches no entry of the field's list.
        settings::Value value;
    };
    // The standby's text is converted and then looked up, so "03" gives "3", while "5s", an empty
    // text and numbers outside 3 to 10 give no value. This is apart from the command itself, which
    // carries the typed text unchanged. The SPID is not trimmed, and an empty SAD is a present,
    // empty value.
    const Case cases[] = {
        {"StandbyEntry", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "7"; }, "7"},
        {"StandbyLeadingZero", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "03"; }, "3"},
        {"StandbyBelowTheList", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "2"; }, std::nullopt},
        {"StandbyPastTheList", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "11"; }, std::nullopt},
        {"StandbyNoNumber", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "5s"; }, std::nullopt},
        {"StandbyEmpty", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS.clear(); }, std::nullopt},
        {"StandbyLowestInt", FieldId::DialStandby, [](SettingsRecord& s) { s.DialS = "-2147483648"; }, std::nullopt},
        {"CodecULaw", FieldId::Codec, [](SettingsRecord& s) { s.CodeC = 1; }, "u-Law"},
        {"CodecOtherIsALaw", FieldId::Codec, [](SettingsRecord& s) { s.CodeC = 2; }, "A-Law"},
        {"CodecNoneIsALaw", FieldId::Codec, [](SettingsRecord& s) { s.CodeC = -1; }, "A-Law"},
        {"CallAudio", FieldId::CallType, [](SettingsRecord& s) { s.CallC = 1; }, "3.1K Audio"},
        {"CallOtherIsSpeech", FieldId::CallType, [](SettingsRecord& s) { s.CallC = 5; }, "Speech"},
        {"SwitchTypeLast", FieldId::CountryType, [](SettingsRecord& s) { s.CountryType = 27; }, "USA(NTI/DMS)"},
        {"SwitchTypeNone", FieldId::CountryType, [](SettingsRecord& s) { s.CountryType = -1; }, std::nullopt},
        {"SwitchTypePastTheList", FieldId::CountryType, [](SettingsRecord& s) { s.CountryType = 28; }, std::nullopt},
        {"SpidKeptWhole", FieldId::Spid1, [](SettingsRecord& s) { s.SPID1 = " 01 "; }, " 01 "},
        {"SadEmpty", FieldId::Sad2, [](SettingsRecord& s) { s.SAD[1].clear(); }, ""},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so a change made by one does not reach the next.
        SettingsRecord record = distinctRecord();
        c.change(record);
        EXPECT_EQ(settings::fieldOf(c.field).sent(record), c.value) << c.name;
    }
}

// A row's room is what its command leaves beside the CR: a record that fills it exactly
// makes a command of 79 characters that checkRecord takes, one character more makes one
// that does not fit and that checkRecord refuses naming that row. The check and the
// completion cannot disagree.
TEST(SettingsTable, ARoomFilledExactlyFitsItsCommandAndOneMoreIsRefused) {
    // Counts the rows that were really tried. Without the check at the end the test would also
    // pass if every row had a room of 0 and was skipped.
    int typedRows = 0;
    for (const settings::Setting& row : settings::table()) {
        // A room of 0 marks a row without typed text, so there is no length to fill.
        if (row.room == 0) continue;
        ++typedRows;
        SCOPED_TRACE(row.command);
        for (const int extra : {0, 1}) {
            SettingsRecord record = distinctRecord();
            // The room split over the row's fields, the first taking the odd one.
            const int total = row.room + extra;
            const std::span<const settings::SettingField> fields = row.fields();
            int given = 0;
            for (size_t i = 0; i < fields.size(); ++i) {
                // The last field takes what is left, so the shares add up to the total. For a pair
                // with a room of 71 the first gets (71 + 1) / 2 = 36 and the second 35; with one
                // character more, 72, both get 36. A row with a single field gets the whole total
                // at once.
                const int share = i + 1 == fields.size() ? total - given : (total + 1) / int(fields.size());
                // A digit is allowed in each typed field, so a refusal here can come from the
                // length alone.
                fields[i].setText(record, QString(share, QLatin1Char('7')));
                given += share;
            }
            const settings::SetCommand completed = settings::completeSetCommand(row.command, record);
            const std::optional<settings::Refusal> refusal = settings::checkRecord(record);
            if (extra == 0) {
                // The row's room is tied to the limit on the command here: a room that was one too
                // small or one too large would miss this length.
                EXPECT_EQ(completed.command.size(), settings::MaxCommandChars);
                EXPECT_TRUE(completed.fits);
                EXPECT_FALSE(refusal);
            } else {
                EXPECT_FALSE(completed.fits);
                // The lines below read through the optional, so the test has to stop here when
                // nothing was refused.
                ASSERT_TRUE(refusal);
                EXPECT_EQ(refusal->kind, settings::Refusal::Kind::TooLong);
                EXPECT_EQ(refusal->setting, &row);
                // The length counts the row's fields together and leaves out the command and the
                // "*", so it can be compared with the room directly: 72 against 71 for a pair.
                EXPECT_EQ(refusal->length, total);
                EXPECT_EQ(refusal->room, row.room);
            }
        }
    }
    EXPECT_EQ(typedRows, 7) << "SPID1, SPID2, the standby and four pairs";
}

// An MSN and its SAD share one command's room, 71 characters, however they split it.
TEST(SettingsTable, AnMsnAndItsSadShareTheirCommandsRoom) {
    struct Case {
        int msn, sad;
        bool taken;
        // Empty when the pair is refused but neither half is too long by itself, as there is then
        // no single field to name.
        std::optional<settings::FieldId> blamed;  // the field named when refused
    };
    // 40 + 32 and 36 + 36 both come to 72, one above the room, although each half would fit alone:
    // no field is named. With 72 + 0 the number alone exceeds 71, so Msn3 is named, and with 0 +
    // 72 it is Sad3.
    const Case cases[] = {
        {40, 0, true, {}},  // a 40-digit MSN as a TA may hold it
        {71, 0, true, {}},
        {0, 71, true, {}},
        {35, 36, true, {}},
        {50, 21, true, {}},
        {72, 0, false, settings::FieldId::Msn3},
        {0, 72, false, settings::FieldId::Sad3},
        {36, 36, false, {}},  // each fits alone, not together
        {40, 32, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msn) + "+" + std::to_string(c.sad));
        SettingsRecord record = distinctRecord();
        // Index 2 is the pair of "AT&ZO0=", whose fields are Msn3 and Sad3. The other pairs keep
        // their short values, so a refusal can come from this row alone.
        record.MSN[2] = QString(c.msn, QLatin1Char('5'));
        record.SAD[2] = QString(c.sad, QLatin1Char('6'));
        const std::optional<settings::Refusal> refusal = settings::checkRecord(record);
        EXPECT_EQ(!refusal, c.taken);
        if (!refusal) continue;
        EXPECT_EQ(refusal->kind, settings::Refusal::Kind::TooLong);
        EXPECT_EQ(QByteArray(refusal->setting->command), "AT&ZO0=");
        EXPECT_EQ(refusal->field, c.blamed);
        EXPECT_EQ(refusal->length, c.msn + c.sad);
        EXPECT_EQ(refusal->room, 71);
    }
}

// A value alone, before its partner is known, is refused only for its characters or when
// it alone exceeds its command's whole room.
TEST(SettingsTable, ATextAloneIsCheckedAgainstItsWholeRoom) {
    using settings::FieldId;
    struct Case {
        FieldId field;
        int length;
        bool taken;
    };
    // The standby's limit is one higher because "ATSTBY=" is a character shorter than "ATSPID1="
    // and has no "*" as a pair has. A pair's half is measured against the full 71, as if its
    // partner were empty, so passing here does not mean that the two fit together.
    const Case cases[] = {
        {FieldId::Msn1, 71, true}, {FieldId::Msn1, 72, false}, {FieldId::Sad4, 71, true}, {FieldId::Sad4, 72, false},
        {FieldId::Spid2, 71, true}, {FieldId::Spid2, 72, false}, {FieldId::DialStandby, 72, true},
        {FieldId::DialStandby, 73, false},
    };
    for (const Case& c : cases) {
        const std::optional<settings::Refusal> refusal = settings::checkText(c.field, QString(c.length, QLatin1Char('1')));
        EXPECT_EQ(!refusal, c.taken) << settings::fieldOf(c.field).name << " " << c.length;
        if (refusal) {
            EXPECT_EQ(refusal->field, c.field);
            EXPECT_EQ(refusal->length, c.length);
        }
    }
    EXPECT_FALSE(settings::checkText(settings::FieldId::Codec, QStringLiteral("anything")))
        << "a list field has no text rule";
}

// Typed values go out one byte each: printable Latin-1 only. The refusal names the field
// and the first character that would reach the TA altered.
TEST(SettingsTable, OnlyPrintableLatinOneCharactersAreSent) {
    using settings::FieldId;
    struct Case {
        FieldId field;
        QString text;
        // The character the refusal must name; absent when the text is accepted.
        std::optional<char16_t> refused;
    };
    // The accepted texts reach both ends of the upper Latin-1 range, U+00A0 and U+00FF, and
    // include a blank. The refused ones lie outside Latin-1 or are control codes: tab, U+007F and
    // U+0085. Of two fullwidth digits the first, U+FF11, is named, and in "12€" it is the euro
    // sign, the first character that cannot go.
    const Case cases[] = {
        {FieldId::Spid1, QString::fromUtf8("Øé 1~"), {}},
        {FieldId::Sad2, QString::fromUtf8("\u00a0\u00ff"), {}},
        {FieldId::Msn1, QString::fromUtf8("１２"), u'\uff11'},
        {FieldId::Spid2, QString::fromUtf8("12€"), u'\u20ac'},
        {FieldId::DialStandby, QStringLiteral("1\t2"), u'\t'},
        {FieldId::Sad4, QStringLiteral("1\x7f"), u'\x7f'},
        {FieldId::Msn2, QString(QChar(0x85)) + QStringLiteral("5"), u'\x85'},  // a C1 control code
        // "*" joins an MSN and its SAD in their command; elsewhere it is a character as any.
        {FieldId::Msn1, QStringLiteral("12*34"), u'*'},
        {FieldId::Sad3, QStringLiteral("5*"), u'*'},
        {FieldId::Spid1, QStringLiteral("01*2"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(settings::fieldOf(c.field).name);
        SettingsRecord record = distinctRecord();
        // The text goes through a whole record, whose other fields are acceptable, so the refusal
        // has to find the right row and field by itself.
        settings::fieldOf(c.field).setText(record, c.text);
        const std::optional<settings::Refusal> refusal = settings::checkRecord(record);
        // Both sides have to agree before the lines below read through the two optionals; a
        // mismatch ends the test here.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value());
        if (!refusal) continue;
        EXPECT_EQ(refusal->kind, settings::Refusal::Kind::Unsendable);
        EXPECT_EQ(refusal->field, c.field);
        EXPECT_EQ(refusal->character.unicode(), *c.refused);
        EXPECT_EQ(refusal->setting, &settings::settingOf(c.field));
    }
}

// What a read-back gives a field is what a write sends back for it, unchanged.
TEST(SettingsTable, AReadBackFortyDigitMsnGoesBackWhole) {
    const QString msn(40, QLatin1Char('4'));
    // The temporary byte array lives until the end of the full expression, so the pointer from
    // constData() is valid while answer() copies from it. Splitting this into two statements would
    // need a named array.
    const ReadBack r = settings::parseReadBack(consoleOf({answer("AT&ZI0?", ("ZI0=" + msn + ",SAD=").toLatin1().constData())}));
    ASSERT_EQ(r.MSN[0], msn);
    SettingsRecord record = distinctRecord();
    // Both halves are taken over. With the number alone the SAD "1" of distinctRecord() would
    // stay, and the command would end in "*1". Both reads have a value because the answer had its
    // equals sign, so they can be dereferenced.
    for (const settings::FieldId id : {settings::FieldId::Msn1, settings::FieldId::Sad1})
        settings::fieldOf(id).setText(record, *settings::fieldOf(id).read(r));
    // 40 characters and an empty SAD are well inside the pair's 71.
    EXPECT_FALSE(settings::checkRecord(record));
    EXPECT_EQ(settings::completeSetCommand("AT&ZI0=", record).command, "AT&ZI0=" + msn.toLatin1() + "*");
}

}  // namespace
