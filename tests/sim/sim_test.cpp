// The TA model of the simulator: the dialogue the tool relies on, byte for byte and in
// time, the settings and their state file, the upgrade with a firmware transfer, and the
// misbehaving variants.

#include "model/Firmware.h"
#include "model/SRecord.h"
#include "model/TaModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using sim::Output;
using sim::TaModel;
using sim::TaOptions;

// Puts the pieces together in the order the model returned them and drops their times. Tests that
// care about when something goes out look at the vector itself instead.
std::string joined(const std::vector<Output>& outputs) {
    std::string bytes;
    for (const Output& o : outputs) {
        bytes += o.bytes;
    }
    return bytes;
}

// The answer to one command with echo on: the echo, then the lines, then OK.
std::string answered(const std::string& command, const std::vector<std::string>& lines,
                     const std::string& result = "OK") {
    // The echo ends in a bare CR, while each answer line has a CR LF both before and after it. So
    // answered("ATI5", {"KPX7710"}) is "ATI5\r\r\nKPX7710\r\n\r\nOK\r\n", with two line ends in a
    // row between the line and the result.
    std::string bytes = command + "\r";
    for (const std::string& line : lines) {
        bytes += "\r\n" + line + "\r\n";
    }
    return bytes + "\r\n" + result + "\r\n";
}

// Splits at LF and takes one CR off each line, so "a\r\nb\r\n" gives "a" and "b". The last line
// end adds no empty entry, which keeps the number of entries equal to the number of records. A
// blank line inside the text would come back as an empty string.
std::vector<std::string> fileLines(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Leaves the CRs in place, so a CR LF file becomes exactly the bytes that go out when each line is
// sent with a lone CR after it.
std::string withoutLf(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// A TA with a clock that the test moves on by hand.
struct Ta {
    explicit Ta(TaOptions options = {}) : model(std::move(options)) {}

    // The clock moves before the bytes are handed over, so they arrive at the new time. With the
    // default of 0 they arrive in the same millisecond as the last ones. Nothing else here moves
    // the clock: a test has to step over an erase or a restart itself, by afterMs or by changing
    // now.
    std::vector<Output> send(const std::string& bytes, int64_t afterMs = 0) {
        now += afterMs;
        return model.receive(bytes, now);
    }
    // Adds the CR that ends the line and returns the bytes without their times. Text due later,
    // such as the end of an erase, is therefore already in the result although its time has not
    // come.
    std::string command(const std::string& line, int64_t afterMs = 0) {
        return joined(send(line + "\r", afterMs));
    }

    TaModel model;
    // The start is part of the expected numbers: a first send with afterMs 500 arrives at 1500.
    int64_t now = 1000;
};

// ---------------------------------------------------------------- detection, echo

TEST(SimDetection, EchoComesAtOnceAndTheAnswerAfterTheReplyDelay) {
    TaOptions options;
    options.replyDelayMs = 250;
    Ta ta(options);
    // Arrives at 1000 + 500 = 1500. The echo carries that time and the answer 1500 + 250 = 1750.
    // The identification line and the OK come as one piece, hence two outputs and not three.
    const auto out = ta.send("ATI0\r", 500);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].atMs, 1500);
    EXPECT_EQ(out[0].bytes, "ATI0\r");
    EXPECT_EQ(out[1].atMs, 1750);
    EXPECT_EQ(out[1].bytes, "\r\nISDN TA KPX7710 V2.27\r\n\r\nOK\r\n");
}

TEST(SimDetection, IdentificationAndPlainCommands) {
    TaOptions options;
    options.model = "KPX7730";
    options.version = "ISDN TA KPX7730 V1.00";
    // One TA takes all the commands in turn, so a refused one must leave it able to answer the
    // next. The 100 ms between them let each answer go out before the next command arrives, and
    // ATE1 and ATZ must leave echo on, because every expected text begins with an echo.
    Ta ta(options);
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"ATE1", answered("ATE1", {})},
        {"ATI0", answered("ATI0", {"ISDN TA KPX7730 V1.00"})},
        {"ATI3", answered("ATI3", {"ISDN TA KPX7730 V1.00"})},
        {"ATI5", answered("ATI5", {"KPX7730"})},
        {"AT", answered("AT", {})},
        {"ATH3", answered("ATH3", {})},
        {"ATZ", answered("ATZ", {})},
        {"ATX9", answered("ATX9", {}, "ERROR")},
        {"ati0", answered("ati0", {}, "ERROR")},  // command names are upper case only
        {"ATI0?", answered("ATI0?", {}, "ERROR")},
        {"ATUPGX", answered("ATUPGX", {}, "ERROR")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ta.command(c.command, 100), c.expected) << c.command;
    }
}

TEST(SimDetection, EchoFollowsAte0AndAte1) {
    Ta ta;
    EXPECT_EQ(ta.command("ATE0"), answered("ATE0", {}));  // echoed: echo was still on
    EXPECT_FALSE(ta.model.echoOn());
    // Without the echo the text begins with the CR LF in front of the first line, so answered(),
    // which puts the command first, does not fit here.
    EXPECT_EQ(ta.command("ATI5", 100), "\r\nKPX7710\r\n\r\nOK\r\n");
    EXPECT_EQ(ta.command("ATE1", 100), "\r\nOK\r\n");  // not echoed: echo was off
    EXPECT_EQ(ta.command("ATI5", 100), answered("ATI5", {"KPX7710"}));
}

TEST(SimDetection, CommandsSplitAcrossPiecesAndLineFeedsIgnored) {
    Ta ta;
    // An unfinished line gives no output at all, not even an echo of the characters that have
    // come. The whole echo goes out when the CR arrives, here at 1000 + 3 + 3 + 3 = 1009.
    EXPECT_TRUE(ta.send("A").empty());
    EXPECT_TRUE(ta.send("TI", 3).empty());
    EXPECT_TRUE(ta.send("0", 3).empty());
    const auto out = ta.send("\r\n", 3);
    EXPECT_EQ(joined(out), answered("ATI0", {"ISDN TA KPX7710 V2.27"}));
    EXPECT_EQ(out.front().atMs, ta.now);  // timed from the CR

    // Two commands in one piece, and a LF-only line end that is not a line end at all.
    EXPECT_EQ(joined(ta.send("AT\rATI5\r", 100)), answered("AT", {}) + answered("ATI5", {"KPX7710"}));
    EXPECT_TRUE(ta.send("AT\n", 100).empty());
    EXPECT_EQ(ta.command("", 10), answered("AT", {}));  // the pending "AT" ends here
    EXPECT_TRUE(ta.send("\r", 10).empty());             // an empty line gets no answer
}

TEST(SimDetection, AnswersNeverOvertakeEachOther) {
    TaOptions options;
    options.replyDelayMs = 100;
    Ta ta(options);
    const auto first = ta.send("AT\r");
    // Arrives at 1050, while the first answer is due at 1100. Its echo is held back until 1100,
    // but its answer is due at 1050 + 100 = 1150 and not at 1200: the reply delay runs from the
    // command's arrival, not from the delayed echo.
    const auto second = ta.send("ATI5\r", 50);  // before the first answer has gone out
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[1].atMs, 1100);
    EXPECT_EQ(second[0].atMs, 1100);  // the echo waits behind the first answer
    EXPECT_EQ(second[1].atMs, 1150);
}

// ---------------------------------------------------------------- queries

TEST(SimQueries, EveryQueryAnswersInItsFormat) {
    const struct {
        // Commands sent before the query. When there are none, the expected line shows the
        // default.
        std::vector<std::string> setup;
        std::string query;
        std::string line;
    } cases[] = {
        {{}, "ATP?", "P= 6:Euro ISDN"},
        {{"ATP=0"}, "ATP?", "P= 0:Australia"},
        {{"ATP=9"}, "ATP?", "P= 9:Germany"},
        {{"ATP=10"}, "ATP?", "P=10 Israel"},
        {{"ATP=12"}, "ATP?", "P=12 Japan"},
        {{"ATP=18"}, "ATP?", "P=18 Spain"},
        {{"ATP=27"}, "ATP?", "P=27 USA(NTI/DMS)"},
        {{}, "ATSPID0?", "SPID0="},
        {{"ATSPID0=0123456789"}, "ATSPID0?", "SPID0=0123456789"},
        {{"ATSPID1=51 2 3"}, "ATSPID1?", "SPID1=51 2 3"},
        {{}, "AT&ZI0?", "ZI0=,SAD="},
        {{"AT&ZI0=123*56"}, "AT&ZI0?", "ZI0=123,SAD=56"},
        {{"AT&ZI1=555*"}, "AT&ZI1?", "ZI1=555,SAD="},
        {{"AT&ZO0=1*2*3"}, "AT&ZO0?", "ZO0=1,SAD=2*3"},  // split at the first "*"
        {{"AT&ZO1=*9"}, "AT&ZO1?", "ZO1=,SAD=9"},
        {{}, "ATSTBY?", "STBY=3"},
        {{"ATSTBY=10"}, "ATSTBY?", "STBY=10"},
        {{"ATSTBY=99"}, "ATSTBY?", "STBY=99"},
        {{}, "ATCODEC?", "CODEC=A_LAW"},
        {{"ATCODEC=1"}, "ATCODEC?", "CODEC=U_LAW"},
        {{"ATCODEC=1", "ATCODEC=0"}, "ATCODEC?", "CODEC=A_LAW"},
        {{}, "AT&N?", "&N=SPEECH"},
        {{"AT&N1"}, "AT&N?", "&N=AUDIO 3.1K"},
        {{"AT&N1", "AT&N0"}, "AT&N?", "&N=SPEECH"},
    };
    for (const auto& c : cases) {
        // A new TA for each case keeps one case's settings out of the next and lets the cases
        // without setup see the defaults.
        Ta ta;
        for (const std::string& command : c.setup) {
            // Stops the test if a setup command is refused, since the query would then show the
            // default and the mismatch would point at the wrong command.
            ASSERT_EQ(ta.command(command, 100), answered(command, {})) << command;
        }
        EXPECT_EQ(ta.command(c.query, 100), answered(c.query, {c.line})) << c.query;
    }
}

// The tool reads the switch type from the text after "=": one leading blank dropped, then
// cut before a blank or ":" in the second or third place. Every code must survive that.
TEST(SimQueries, EverySwitchTypeReadsBackAsItsCode) {
    Ta ta;
    for (int code = 0; code < sim::SwitchTypeCount; ++code) {
        ta.command("ATP=" + std::to_string(code), 100);
        const std::string answer = ta.command("ATP?", 100);
        // The echo "ATP?\r" followed by the CR LF that opens the answer line. The value is what
        // stands between this prefix and the next CR.
        const std::string prefix = "ATP?\r\r\nP=";
        ASSERT_EQ(answer.substr(0, prefix.size()), prefix) << code;
        std::string value = answer.substr(prefix.size(), answer.find('\r', prefix.size()) - prefix.size());
        // Two examples: " 6:Euro ISDN" loses its blank, has ":" in the second place and is cut to
        // "6". "10 Israel" has no leading blank and "0" in the second place, so the blank in the
        // third place cuts it to "10".
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (value.size() > 1 && (value[1] == ' ' || value[1] == ':')) value.resize(1);
        else if (value.size() > 2 && (value[2] == ' ' || value[2] == ':')) value.resize(2);
        EXPECT_EQ(value, std::to_string(code));
        EXPECT_NE(answer.find(std::string(sim::switchTypeName(code))), std::string::npos) << code;
    }
}

// ---------------------------------------------------------------- settings commands

TEST(SimSettings, InvalidValuesGetErrorAndChangeNothing) {
    // Each entry breaks one rule. The switch type runs from 0 to 27 and the standby time from 1 to
    // 99; both ends are accepted in other tests. "ATP= 6" is refused although the answer to ATP?
    // prints such a blank, and "ATCODEC=01" although its number would be 1.
    const char* refused[] = {
        "ATP=-1", "ATP=28", "ATP=", "ATP=6a", "ATP= 6",
        "ATSTBY=0", "ATSTBY=100", "ATSTBY=", "ATSTBY=x",
        "ATCODEC=2", "ATCODEC=", "ATCODEC=01",
        "AT&ZI0=123", "AT&ZO1=", "AT&ZX0=1*2",  // no "*", unknown pair
        "AT&N2", "AT&N", "ATSPID2=1",
    };
    for (const char* command : refused) {
        Ta ta;
        // Moves the settings away from the defaults first. Without it, a refused command that
        // reset everything would still compare equal.
        ta.command("ATSPID0=keep", 10);
        const sim::TaSettings before = ta.model.settings();
        EXPECT_EQ(ta.command(command, 100), answered(command, {}, "ERROR")) << command;
        EXPECT_EQ(ta.model.settings(), before) << command;
    }
}

TEST(SimSettings, AcceptedCommandsSetTheirValue) {
    // All the commands go to one TA and the settings are checked at the end, so a command that
    // disturbed another one's value would show as well. An empty SPID and a lone "*" are valid and
    // leave empty texts.
    Ta ta;
    for (const char* command : {"ATP=23", "ATSPID0=", "ATSPID1=x y", "ATSTBY=1", "ATCODEC=1",
                                "AT&ZI0=*", "AT&ZI1=1*", "AT&ZO0=*2", "AT&ZO1=3*4", "AT&N1"}) {
        EXPECT_EQ(ta.command(command, 100), answered(command, {})) << command;
    }
    const sim::TaSettings& s = ta.model.settings();
    EXPECT_EQ(s.switchType, 23);
    EXPECT_EQ(s.spid0, "");
    EXPECT_EQ(s.spid1, "x y");
    EXPECT_EQ(s.standbySeconds, 1);
    EXPECT_TRUE(s.muLaw);
    EXPECT_TRUE(s.audio31k);
    // The array holds the pairs in the order ZI0, ZI1, ZO0, ZO1. Each pair here has a different
    // mix of empty and filled halves, so swapped indexes or swapped halves would fail.
    EXPECT_EQ(s.msn[0], (sim::MsnPair{"", ""}));
    EXPECT_EQ(s.msn[1], (sim::MsnPair{"1", ""}));
    EXPECT_EQ(s.msn[2], (sim::MsnPair{"", "2"}));
    EXPECT_EQ(s.msn[3], (sim::MsnPair{"3", "4"}));
}

// Gives each test a directory of its own with no state file in it yet, and options that name a
// file there. Every model built from options_ shares that file, so a second model stands for the
// same TA after it was switched off and on.
class SimStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name together keep test processes that run side by
        // side out of each other's directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("sim_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same number may have left files behind, and a state file
        // found there would replace the defaults the tests start from.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        options_.stateFile = (dir_ / "ta.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    TaOptions options_;
};

TEST_F(SimStateFile, StoredSettingsSurviveIntoTheNextModel) {
    sim::TaSettings written;
    {
        Ta first(options_);
        EXPECT_EQ(first.model.settings(), sim::TaSettings{});  // no file yet: defaults
        // The SPID "a=b" and the pair "123*56" hold characters that also separate names from
        // values, so the state file must bring them back without splitting them in the wrong
        // place.
        for (const char* command : {"ATP=12", "ATSPID0=01234", "ATSPID1=a=b", "ATSTBY=7",
                                    "ATCODEC=1", "AT&ZI0=123*56", "AT&ZO1=*9", "AT&N1"}) {
            ASSERT_EQ(first.command(command, 10), answered(command, {})) << command;
        }
        EXPECT_EQ(first.command("AT&W0&W1", 10), answered("AT&W0&W1", {}));
        // Copied out because the first model ends with this block. The second one is built
        // afterwards and can know these values only from the file.
        written = first.model.settings();
    }
    EXPECT_TRUE(std::filesystem::exists(options_.stateFile));
    // A store must leave nothing beside the state file.
    EXPECT_FALSE(std::filesystem::exists(options_.stateFile + ".tmp"));

    Ta second(options_);
    EXPECT_EQ(second.model.settings(), written);
    EXPECT_EQ(second.command("ATP?", 10), answered("ATP?", {"P=12 Japan"}));
    EXPECT_EQ(second.command("ATSPID1?", 10), answered("ATSPID1?", {"SPID1=a=b"}));
    EXPECT_EQ(second.command("AT&ZI0?", 10), answered("AT&ZI0?", {"ZI0=123,SAD=56"}));
}

TEST_F(SimStateFile, UnstoredValuesAreLostOnAtzAndOnRestart) {
    {
        Ta first(options_);
        first.command("ATP=12", 10);
        first.command("AT&W0&W1", 10);
        first.command("ATP=3", 10);
        first.command("ATSTBY=9", 10);
        // ATZ goes back to the last stored values, not to the defaults. The switch type returns
        // from 3 to the stored 12, while the standby time returns from 9 to 3, because 3 was its
        // value when the store was made.
        EXPECT_EQ(first.command("ATZ", 10), answered("ATZ", {}));
        EXPECT_EQ(first.command("ATP?", 10), answered("ATP?", {"P=12 Japan"}));
        EXPECT_EQ(first.command("ATSTBY?", 10), answered("ATSTBY?", {"STBY=3"}));
        first.command("ATP=5", 10);  // set, never stored
    }
    Ta second(options_);
    EXPECT_EQ(second.model.settings().switchType, 12);
}

TEST_F(SimStateFile, AStoreThatCannotBeWrittenIsAnError) {
    // The directory "missing" is not created, so the file in it cannot be written.
    options_.stateFile = (dir_ / "missing" / "ta.state").string();
    Ta ta(options_);
    ta.command("ATP=12", 10);
    EXPECT_EQ(ta.command("AT&W0&W1", 10), answered("AT&W0&W1", {}, "ERROR"));
    // A store that failed must not count in memory either: ATZ brings back the default 6 and not
    // the 12 that was set before the store.
    ta.command("ATZ", 10);
    EXPECT_EQ(ta.model.settings().switchType, 6);
}

TEST(SimSettings, WithoutStateFileTheStoreLastsForTheModel) {
    // With no state file named, AT&W0&W1 keeps the values inside the model. ATZ must bring back
    // the stored 77 and not 88, the value set after the store.
    Ta ta;
    ta.command("ATSPID0=77", 10);
    ta.command("AT&W0&W1", 10);
    ta.command("ATSPID0=88", 10);
    ta.command("ATZ", 10);
    EXPECT_EQ(ta.model.settings().spid0, "77");
}

TEST(SimSettings, StateFileTextRoundTrips) {
    sim::TaSettings s;
    s.switchType = 27;
    // "1=2" here and "*7" below contain the characters that split settings elsewhere, so the round
    // trip shows that a value's own "=" or "*" survives.
    s.spid0 = "1=2";
    s.standbySeconds = 42;
    s.muLaw = true;
    s.msn[2] = {"0301", "*7"};
    EXPECT_EQ(sim::settingsFromText(sim::settingsToText(s)), s);
    // Bad values keep the defaults; unknown keys and comments are passed over.
    const sim::TaSettings loose = sim::settingsFromText("# x\nswitch=99\nstandby=abc\nfoo=1\nzo1.sad=5\r\n");
    EXPECT_EQ(loose.switchType, 6);
    EXPECT_EQ(loose.standbySeconds, 3);
    // The value stood on a line that ended in CR LF. The CR must not become part of it.
    EXPECT_EQ(loose.msn[3].sad, "5");
}

// ---------------------------------------------------------------- firmware files

TEST(SimFirmware, GeneratedFileIsValidAndCarriesTheVersion) {
    // The three values are the number of lines, the version and the characters per data line. The
    // 20 lines include the header and the end record, so 18 of them carry data.
    const std::string file = sim::generateFirmware({20, "ISDN TA KPX7710 V3.01", 40});
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 20);
    EXPECT_EQ(file.find("\n\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    uint32_t nextAddress = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const sim::RecordCheck check = sim::checkRecord(lines[i]);
        ASSERT_TRUE(check.ok()) << i << ": " << lines[i];
        // The first record is the S0 header, the last the S7 end record and those between are S3
        // data records.
        const char type = i == 0 ? '0' : i + 1 == lines.size() ? '7' : '3';
        EXPECT_EQ(check.record.type, type) << i;
        if (type == '3') {
            EXPECT_EQ(lines[i].size(), 40u);
            // Data records must follow on without a gap or an overlap, from address 0. A line of
            // 40 characters has 2 for the type, 2 for the count, 8 for the address and 2 for the
            // checksum. That leaves 26 hex digits or 13 bytes, so the addresses run 0, 13, 26 and
            // so on.
            EXPECT_EQ(check.record.address, nextAddress);
            nextAddress += static_cast<uint32_t>(check.record.data.size());
        }
    }
    const sim::RecordCheck header = sim::checkRecord(lines[0]);
    EXPECT_EQ(std::string(header.record.data.begin(), header.record.data.end()), "ISDN TA KPX7710 V3.01");
}

TEST(SimFirmware, LayoutLimits) {
    // An empty text means that the layout is possible. Two lines are the fewest: a header and an
    // end record with no data between them.
    EXPECT_EQ(sim::firmwareLayoutError({2, "V", sim::DefaultRecordLength}), "");
    EXPECT_NE(sim::firmwareLayoutError({1, "V", sim::DefaultRecordLength}), "");
    // An odd length cannot be met: a record is two characters of type followed by pairs of hex
    // digits.
    EXPECT_NE(sim::firmwareLayoutError({20, "V", 41}), "");
    // Steps of 2 keep the length even here and in the next check, so it is the limit that refuses
    // them and not the rule about odd lengths.
    EXPECT_NE(sim::firmwareLayoutError({20, "V", sim::MinRecordLength - 2}), "");
    EXPECT_NE(sim::firmwareLayoutError({20, "V", sim::MaxRecordLength + 2}), "");
    EXPECT_NE(sim::firmwareLayoutError({20, std::string(sim::MaxVersionLength + 1, 'v'), 78}), "");
    EXPECT_THROW(sim::generateFirmware({1, "V", 78}), std::invalid_argument);
    // The extremes are still valid records.
    for (int length : {sim::MinRecordLength, sim::MaxRecordLength}) {
        const auto lines = fileLines(sim::generateFirmware({3, std::string(sim::MaxVersionLength, 'v'), length}));
        for (const std::string& line : lines) {
            EXPECT_TRUE(sim::checkRecord(line).ok()) << line;
        }
        // Of the three lines the second is the one data record, and the line length applies to it.
        // The header follows the length of the version text instead.
        EXPECT_EQ(lines[1].size(), static_cast<std::size_t>(length));
    }
}

TEST(SimFirmware, RecordCheckFindsEachKindOfFault) {
    // The count 06 covers two address bytes, three data bytes and the checksum.
    const std::string good = sim::formatRecord('1', 0x1234, std::vector<uint8_t>{0x01, 0x02, 0xAB});
    ASSERT_EQ(good, "S10612340102AB05");  // 06+12+34+01+02+AB = FA, complement 05
    ASSERT_TRUE(sim::checkRecord(good).ok());
    EXPECT_TRUE(sim::checkRecord("S10612340102ab05").ok());  // lower-case hex is hex
    // Every case has one expected error, so the order of the checks matters. With the count
    // changed to 07 the sum is wrong too, but the line is also one byte short of its count and
    // must be reported as BadLength. BadChecksum is left for lines whose shape is right.
    const struct {
        std::string line;
        sim::RecordError error;
    } cases[] = {
        {"", sim::RecordError::NotARecord},
        {"X10612340102AB05", sim::RecordError::NotARecord},
        {"S", sim::RecordError::BadType},
        {"S40612340102AB05", sim::RecordError::BadType},  // S4 is reserved
        {"SX0612340102AB05", sim::RecordError::BadType},
        {"S10612340102AG05", sim::RecordError::BadHex},
        {"S10612340 02AB05", sim::RecordError::BadHex},
        {"S10712340102AB05", sim::RecordError::BadLength},
        {"S10612340102AB0", sim::RecordError::BadLength},
        {"S10612340102AB0500", sim::RecordError::BadLength},
        {"S1021234", sim::RecordError::BadLength},  // count too small for the address
        {"S10612340102AB06", sim::RecordError::BadChecksum},
        {"S10612340103AB05", sim::RecordError::BadChecksum},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::checkRecord(c.line).error, c.error) << c.line;
    }
}

// ---------------------------------------------------------------- the upgrade

constexpr char Announcement[] = "\r\nISDN TA upgrade procedure starts:\r\n";

// A TA with an erase and a restart of 1500 ms each, and a file whose version differs from the one
// the TA starts with, so the version shows afterwards whether the file was loaded. Tests call
// enterTransfer first, then send the file, then answer the reset question, because the TA takes
// each of these in its own phase.
class SimUpgrade : public ::testing::Test {
protected:
    SimUpgrade() : ta(optionsFor()) {}
    // Static because the constructor calls it before any member exists. It also lets a test build
    // a further TA with the same times.
    static TaOptions optionsFor() {
        TaOptions options;
        options.eraseMs = 1500;
        options.resetMs = 1500;
        return options;
    }

    // ATUPG and Y, up to the moment the TA takes the file.
    void enterTransfer() {
        const std::string upg = ta.command("ATUPG", 100);
        ASSERT_EQ(upg, "ATUPG\r" + std::string(Announcement) + "Erase flash and load new driver (Y/N)?\r\n");
        const auto erase = ta.send("Y\r", 1000);
        // A failed ASSERT in here leaves this helper and not the test that called it, so the test
        // would go on with a TA that is not receiving.
        ASSERT_EQ(erase.size(), 2u);
        EXPECT_EQ(erase[0].bytes, "Erasing flash ...\r\n");
        // 10 ms is the reply delay when the options do not set one.
        EXPECT_EQ(erase[0].atMs, ta.now + 10);
        EXPECT_EQ(erase[1].bytes, "Erase done, send the file now\r\n");
        EXPECT_EQ(erase[1].atMs, ta.now + 10 + 1500);
        // Moves the clock to the very end of the erase. The TA drops what arrives earlier, so the
        // first records would be lost without this.
        ta.now = erase[1].atMs;
    }

    // As the tool's SEND3 does it: each line, then a CR on its own.
    std::string sendLines(const std::vector<std::string>& lines) {
        std::string answers;
        for (const std::string& line : lines) {
            // The line arrives 4 ms after the last send and its CR in the same millisecond, but as
            // a separate call.
            answers += joined(ta.send(line, 4));
            answers += joined(ta.send("\r"));
        }
        return answers;
    }

    Ta ta;
    const std::string file = sim::generateFirmware({20, "ISDN TA KPX7710 V3.01", 78});
    // Must stay below the file, since members are initialised in the order of their declaration
    // and this one is made from it.
    const std::vector<std::string> lines = fileLines(file);
};

TEST_F(SimUpgrade, WholeDialogueLoadsTheNewVersion) {
    enterTransfer();
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::Receiving);
    EXPECT_EQ(sendLines(lines), "\r\nDownload complete, 20 lines, 0 errors. Reset now <Y/N>?\r\n");
    EXPECT_EQ(ta.model.firmwareReceived(), withoutLf(file));  // every line with its CR
    EXPECT_EQ(ta.model.firmwareLines(), 20);
    EXPECT_EQ(ta.model.firmwareErrors(), 0);
    EXPECT_TRUE(ta.model.transferEnded());

    // Even N restarts the TA here, and the new version is in force at once. Whether it is loaded
    // depends on the transfer having had no errors, not on Y or N.
    const auto reset = ta.send("N\r", 3000);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].bytes, "\r\nRestarting ...\r\n");
    EXPECT_EQ(ta.model.currentVersion(), "ISDN TA KPX7710 V3.01");

    // Unreachable while it restarts; then echo is on again and the new version answers.
    EXPECT_TRUE(ta.send("AT\r", 1000).empty());
    // Counted from the N, this arrives after 1000 + 509 = 1509 ms and is still lost. The next
    // command, 1 ms later, is answered: 10 ms of reply delay and 1500 ms of restart are over at
    // 1510.
    EXPECT_TRUE(ta.send("ATI0\r", 509).empty());
    EXPECT_EQ(ta.command("ATI0", 1), answered("ATI0", {"ISDN TA KPX7710 V3.01"}));
}

TEST_F(SimUpgrade, InputDuringTheEraseIsLost) {
    enterTransfer();
    // The phase is Receiving from the moment Y is taken, so only the time tells the erase from the
    // transfer. Going back 1000 ms lands 500 ms into the erase of 1500.
    ta.now -= 1000;  // back into the erase
    EXPECT_TRUE(ta.send(lines[0] + "\r").empty());
    ta.now += 1000;
    EXPECT_EQ(ta.model.firmwareLines(), 0);
    EXPECT_EQ(ta.model.firmwareReceived(), "");
}

TEST_F(SimUpgrade, CorruptedLinesAreCountedAndTheOldVersionStays) {
    const struct {
        const char* name;
        // The index of the record to damage.
        std::size_t line;
        std::string (*corrupt)(std::string);
    } cases[] = {
        {"digit changed", 5, [](std::string l) { l[20] = l[20] == 'A' ? 'B' : 'A'; return l; }},
        {"character lost", 7, [](std::string l) { return l.erase(30, 1); }},
        {"character added", 9, [](std::string l) { return l.insert(30, "0"); }},
        {"not hex", 3, [](std::string l) { l[12] = 'Z'; return l; }},
        {"bad header", 0, [](std::string l) { l[10] = l[10] == '0' ? '1' : '0'; return l; }},
    };
    for (const auto& c : cases) {
        // The fixture's TA is swapped for a new one in every case, as the last case has left it
        // restarting. The old one goes away with fresh at the end of the pass.
        Ta fresh(optionsFor());
        std::swap(ta, fresh);
        enterTransfer();
        std::vector<std::string> sent = lines;
        // Each function really changes its line: the "digit changed" one writes B over an A and A
        // over anything else. A lost or an added character breaks the length, yet the line must
        // still count as one record, so the total stays at 20.
        sent[c.line] = c.corrupt(sent[c.line]);
        EXPECT_EQ(sendLines(sent), "\r\nDownload complete, 20 lines, 1 errors. Reset now <Y/N>?\r\n") << c.name;
        EXPECT_EQ(ta.model.firmwareErrors(), 1) << c.name;
        // The restart comes as usual, but a single bad record is enough to keep the old version.
        ta.send("N\r", 100);
        EXPECT_EQ(ta.model.currentVersion(), "ISDN TA KPX7710 V2.27") << c.name;
    }
}

TEST_F(SimUpgrade, LinesWithoutTerminatorsAreTakenByTheirCount) {
    // SEND1 sends the lines with nothing between them, in pieces of any size.
    enterTransfer();
    std::string stream;
    for (const std::string& line : lines) {
        stream += line;
    }
    std::string answers;
    // Records of 78 characters do not divide evenly into pieces of 37, so the cuts fall inside
    // records at changing places. The last piece is just what is left, because substr stops at the
    // end of the text.
    for (std::size_t at = 0; at < stream.size(); at += 37) {
        answers += joined(ta.send(stream.substr(at, 37), 1));
    }
    // The answer arrives without any byte after the end record, so its own count must be enough to
    // complete it.
    EXPECT_EQ(answers, "\r\nDownload complete, 20 lines, 0 errors. Reset now <Y/N>?\r\n");
    EXPECT_EQ(ta.model.firmwareReceived(), stream);
    ta.send("N\r", 100);
    EXPECT_EQ(ta.model.currentVersion(), "ISDN TA KPX7710 V3.01");
}

TEST_F(SimUpgrade, CrLfLinesAndTheEndRecordsLineEndAreKept) {
    enterTransfer();
    std::string answers;
    for (std::size_t at = 0; at < file.size(); at += 64) {
        answers += joined(ta.send(file.substr(at, 64), 1));
    }
    EXPECT_EQ(answers, "\r\nDownload complete, 20 lines, 0 errors. Reset now <Y/N>?\r\n");
    EXPECT_EQ(ta.model.firmwareReceived(), file);
    // The line end of the last record is kept as part of the file and must not be taken as a reply
    // to the question. The N that follows still finds the question open.
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::ResetQuestion);
    EXPECT_EQ(joined(ta.send("N\r", 100)), "\r\nRestarting ...\r\n");
}

TEST_F(SimUpgrade, OtherLinesAtTheResetQuestionAreIgnored) {
    enterTransfer();
    sendLines(lines);
    // At this question a command gets neither an echo nor an error, and the question stays open.
    EXPECT_TRUE(ta.send("AT\r", 100).empty());
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::ResetQuestion);
    EXPECT_EQ(joined(ta.send("Y\r", 100)), "\r\nRestarting ...\r\n");
    EXPECT_EQ(ta.model.currentVersion(), "ISDN TA KPX7710 V3.01");
}

TEST_F(SimUpgrade, NoAtTheEraseQuestionRestartsWithTheSameVersion) {
    ta.command("ATUPG", 100);
    ta.command("ATP=12", 10);  // set but not stored: lost by the restart
    EXPECT_EQ(joined(ta.send("N\r", 100)), "\r\nRestarting ...\r\n");
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::Command);
    // The phase is Command as soon as the restart begins, but commands are still lost until 10 +
    // 1500 ms have passed. 2000 steps over that.
    ta.now += 2000;
    EXPECT_EQ(ta.command("ATI3"), answered("ATI3", {"ISDN TA KPX7710 V2.27"}));
    EXPECT_EQ(ta.model.settings().switchType, 6);
}

// A TA whose new firmware brings the factory settings loses its stored ones at the restart
// that ends a transfer, in its state file too; a restart without a transfer keeps them, and
// so does every restart of a TA without the option.
TEST_F(SimStateFile, DefaultsAfterUpgradeReplaceTheStoredSettingsOnlyAfterATransfer) {
    // No field that is set here has its default value, so keeping the settings and resetting them
    // cannot be mistaken for each other.
    sim::TaSettings held;
    held.switchType = 9;
    held.spid0 = "0101";
    held.standbySeconds = 7;
    held.muLaw = true;
    held.audio31k = true;
    held.msn[1] = {"5551234", "12"};
    const struct {
        const char* name;
        bool defaultsAfterUpgrade;
        bool transfer;  // false: "N" to the erase question
        bool defaults;
    } cases[] = {
        {"without the option, after a transfer", false, true, false},
        {"with the option, after a transfer", true, true, true},
        {"with the option, N at the erase question", true, false, false},
    };
    const std::vector<std::string> lines = fileLines(sim::generateFirmware({20, "ISDN TA KPX7710 V3.01", 78}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, before the TA is built, because a case may have replaced
        // the file and the model reads it when it is made.
        ASSERT_TRUE(sim::saveSettings(options_.stateFile, held));
        TaOptions options = options_;
        options.defaultsAfterUpgrade = c.defaultsAfterUpgrade;
        Ta ta(options);
        ASSERT_EQ(ta.model.settings(), held);
        ta.command("ATUPG", 100);
        if (c.transfer) {
            ta.send("Y\r", 100);
            ta.now += 2000;  // the erase is over
            for (const std::string& line : lines) ta.send(line + "\r", 4);
            ASSERT_EQ(ta.model.phase(), TaModel::Phase::ResetQuestion);
        }
        EXPECT_EQ(joined(ta.send("N\r", 100)), "\r\nRestarting ...\r\n");
        ta.now += 2000;  // restarted
        const sim::TaSettings expected = c.defaults ? sim::TaSettings{} : held;
        // The settings in use, the stored copy in the model and the file must agree. If only the
        // first were reset, the old values would come back with ATZ or with the next model.
        EXPECT_EQ(ta.model.settings(), expected);
        EXPECT_EQ(ta.model.storedSettings(), expected);
        EXPECT_EQ(sim::loadSettings(options_.stateFile), expected);
        EXPECT_EQ(ta.command("ATP?"), answered("ATP?", {c.defaults ? "P= 6:Euro ISDN" : "P= 9:Germany"}));
        // The settings set after the restart are stored as ever.
        ta.command("ATSTBY=5", 10);
        ta.command("AT&W0&W1", 10);
        EXPECT_EQ(sim::loadSettings(options_.stateFile)->standbySeconds, 5);
    }
}

TEST(SimHangup, AskedForAfterTheGivenNumberOfLines) {
    TaOptions options;
    options.hangupAfterLines = 5;
    options.eraseMs = 0;
    Ta ta(options);
    ta.command("ATUPG");
    ta.send("Y\r", 100);
    const auto lines = fileLines(sim::generateFirmware({20, "V", 78}));
    // Even with an erase of 0 ms the reply delay has to pass before the TA takes records, so the
    // clock is moved on.
    ta.now += 100;
    for (int i = 0; i < 4; ++i) {
        ta.send(lines[static_cast<std::size_t>(i)] + "\r", 4);
    }
    // The model does not hang up by itself but reports that it is due. Four records are one too
    // few, and the fifth sets it.
    EXPECT_FALSE(ta.model.hangupRequested());
    ta.send(lines[4] + "\r", 4);
    EXPECT_TRUE(ta.model.hangupRequested());
}

TEST(SimDollar, AnnouncementEndsInADollarLineAndTheFileFollowsAtOnce) {
    TaOptions options;
    options.dollarPrompt = true;
    Ta ta(options);
    const std::string upg = ta.command("ATUPG", 100);
    EXPECT_EQ(upg, "ATUPG\r" + std::string(Announcement) + "Load new driver\r\n$\r\n");
    EXPECT_EQ(upg.find("Y/N"), std::string::npos);
    EXPECT_NE(upg.find("driver"), std::string::npos);  // the tool's ATUPG step waits for it
    // There is no question and no erase in this variant: the TA takes records straight after
    // ATUPG, so the file below is sent without a Y and without moving the clock.
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::Receiving);

    const std::string file = sim::generateFirmware({6, "ISDN TA KPX7710 V3.05", 78});
    std::string answers;
    for (const std::string& line : fileLines(file)) {
        answers += joined(ta.send(line + "\r", 4));
    }
    EXPECT_EQ(answers, "\r\nDownload complete, 6 lines, 0 errors. Reset now <Y/N>?\r\n");
    ta.send("N\r", 100);
    EXPECT_EQ(ta.model.currentVersion(), "ISDN TA KPX7710 V3.05");
}

TEST(SimInUpgrade, AnswersEveryLineWithTheAnnouncementUntilYOrN) {
    TaOptions options;
    options.inUpgrade = true;
    Ta ta(options);
    // This TA is at the question from the start, without an ATUPG. That is why the lines below get
    // no echo, which comes back only with the restart.
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::UpgradeQuestion);
    // Detection's two lines: no echo, the announcement to each.
    EXPECT_EQ(joined(ta.send("ATE1\r", 100)), Announcement);
    EXPECT_EQ(joined(ta.send("ATI0\r", 300)), Announcement);
    // ATUPG asks the erase question again, so an upgrade run can go on from here.
    EXPECT_EQ(joined(ta.send("ATUPG\r", 100)),
              std::string(Announcement) + "Erase flash and load new driver (Y/N)?\r\n");

    EXPECT_EQ(joined(ta.send("N\r", 1000)), "\r\nRestarting ...\r\n");
    ta.now += 2000;
    EXPECT_EQ(ta.command("ATI0"), answered("ATI0", {"ISDN TA KPX7710 V2.27"}));
}

TEST(SimInUpgrade, YesGoesOnToTheErase) {
    TaOptions options;
    options.inUpgrade = true;
    Ta ta(options);
    // The model returns both texts from the one call, the second stamped with the end of the
    // erase. The phase is therefore Receiving already, although the time to send has not come.
    EXPECT_EQ(joined(ta.send("Y\r", 100)), "Erasing flash ...\r\nErase done, send the file now\r\n");
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::Receiving);
}

// ---------------------------------------------------------------- answering every line

// How the tool may put a file on the line: SEND3's line and CR as two writes, SEND1's
// records back to back in pieces, the file's own CR LF line ends in pieces, and SEND3
// over a file with blank lines (a lone CR each).
enum class Sending { LineThenCr, BackToBack, CrLfPieces, WithBlankLines };

// What came back from a transfer, together with what is needed to work out the expected answers.
// There is one closing time for each record, and blank lines add none.
struct AnswerRun {
    std::vector<Output> outputs;
    std::vector<int64_t> closedAtMs;  // when each record became complete, by the test's count
    std::string sent;
};

AnswerRun sendFileTo(Ta& ta, const std::vector<std::string>& lines, Sending how) {
    AnswerRun run;
    // Everything sent goes through here, so run.sent is the exact byte sequence that the TA should
    // report as received, blank lines and LFs included.
    auto push = [&](const std::string& bytes, int64_t afterMs) {
        for (Output& o : ta.send(bytes, afterMs)) run.outputs.push_back(std::move(o));
        run.sent += bytes;
    };
    switch (how) {
    case Sending::LineThenCr:
    case Sending::WithBlankLines:
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // With 12 lines a lone CR goes out before the records with index 2 and 7. It gets no
            // closing time, so an answer to it would make one output too many.
            if (how == Sending::WithBlankLines && i % 5 == 2) push("\r", 4);  // blank: no record
            push(lines[i], 4);
            push("\r", 0);
            run.closedAtMs.push_back(ta.now);
        }
        break;
    case Sending::BackToBack: {
        // A record is complete when the next one begins; the end record at once.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The first character goes alone because it is what completes the record before it.
            // The rest follows in the same millisecond. Each pass notes the closing time of the
            // previous record, and the line after the loop adds the last, so n records give n
            // times.
            push(lines[i].substr(0, 1), 3);
            if (i > 0) run.closedAtMs.push_back(ta.now);
            push(lines[i].substr(1), 0);
        }
        run.closedAtMs.push_back(ta.now);
        break;
    }
    case Sending::CrLfPieces:
        for (const std::string& line : lines) {
            push(line + "\r", 2);
            // The CR completes the record. The LF comes 2 ms later and must neither move that time
            // nor cause an output.
            run.closedAtMs.push_back(ta.now);
            push("\n", 2);
        }
        break;
    }
    return run;
}

TEST(SimAnswering, EveryRecordIsAnsweredAfterTheReplyDelayAndTheFileArrivesUnchanged) {
    const std::vector<std::string> good = fileLines(sim::generateFirmware({12, "ISDN TA KPX7710 V3.01", 78}));
    std::vector<std::string> oneBad = good;
    // Changes one digit of the fifth record and keeps its length, so that just its checksum fails.
    oneBad[4][20] = oneBad[4][20] == 'A' ? 'B' : 'A';
    const std::string Done = "\r\nDownload complete, 12 lines, 0 errors. Reset now <Y/N>?\r\n";
    const std::string DoneBad = "\r\nDownload complete, 12 lines, 1 errors. Reset now <Y/N>?\r\n";
    const struct {
        const char* name;
        // No value means that the TA does not answer records. An empty text is a value: each
        // record is then answered by a bare CR LF.
        std::optional<std::string> answer;
        Sending how;
        const std::vector<std::string>& lines;
        bool dollar;
        std::string done;
    } cases[] = {
        {"OK, line then CR", "OK", Sending::LineThenCr, good, false, Done},
        {"OK, back to back", "OK", Sending::BackToBack, good, false, Done},
        {"OK, CR LF in pieces", "OK", Sending::CrLfPieces, good, false, Done},
        {"OK, blank lines between", "OK", Sending::WithBlankLines, good, false, Done},
        {"a bad record is answered too", "OK", Sending::LineThenCr, oneBad, false, DoneBad},
        {"a text of its own", "* 0001 stored", Sending::LineThenCr, good, false, Done},
        {"an empty text: the line end alone", "", Sending::LineThenCr, good, false, Done},
        {"after the dollar prompt", "OK", Sending::LineThenCr, good, true, Done},
        {"not asked for: the end alone", std::nullopt, Sending::LineThenCr, good, false, Done},
    };
    for (const auto& c : cases) {
        TaOptions options;
        options.lineAnswer = c.answer;
        options.dollarPrompt = c.dollar;
        // Different from the usual 10 ms, so the expected times show that answers follow the
        // option. It is also longer than the 4 ms between two lines, so an answer falls due when
        // the next record is already coming in.
        options.replyDelayMs = 7;
        options.eraseMs = 100;
        Ta ta(options);
        ta.command("ATUPG", 100);
        if (!c.dollar) {
            ta.send("Y\r", 100);
            // Steps over the 7 ms of reply delay and the 100 ms of erase.
            ta.now += 200;
        }
        ASSERT_EQ(ta.model.phase(), TaModel::Phase::Receiving) << c.name;
        const AnswerRun run = sendFileTo(ta, c.lines, c.how);
        // Checks the test's own count before its last entry is used below.
        ASSERT_EQ(run.closedAtMs.size(), c.lines.size()) << c.name;

        std::vector<Output> expected;
        if (c.answer) {
            for (int64_t at : run.closedAtMs) expected.push_back({at + 7, *c.answer + "\r\n"});
        }
        // The end record has its own answer first and then the closing text, both due at the same
        // time, so only the order tells them apart. With 12 answered records that makes 13
        // outputs.
        expected.push_back({run.closedAtMs.back() + 7, c.done});
        ASSERT_EQ(run.outputs.size(), expected.size()) << c.name << ": " << joined(run.outputs);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(run.outputs[i].bytes, expected[i].bytes) << c.name << " #" << i;
            EXPECT_EQ(run.outputs[i].atMs, expected[i].atMs) << c.name << " #" << i;
        }
        // Answering changes nothing of what the TA takes in.
        EXPECT_EQ(ta.model.firmwareReceived(), run.sent) << c.name;
        EXPECT_EQ(ta.model.firmwareLines(), 12) << c.name;
        EXPECT_EQ(ta.model.transfersEnded(), 1) << c.name;
    }
}

TEST(SimAnswering, OnlyFirmwareRecordsAreAnswered) {
    TaOptions options;
    options.lineAnswer = "OK";
    options.eraseMs = 1500;
    Ta ta(options);
    // Commands, the question and the erase are as without the option.
    EXPECT_EQ(ta.command("ATI0", 100), answered("ATI0", {"ISDN TA KPX7710 V2.27"}));
    EXPECT_EQ(ta.command("ATUPG", 100),
              "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n");
    EXPECT_EQ(ta.command("Y", 100), "Erasing flash ...\r\nErase done, send the file now\r\n");
    const std::vector<std::string> lines = fileLines(sim::generateFirmware({5, "ISDN TA KPX7710 V3.01", 78}));
    // A record sent during the erase is lost, and so gets no answer.
    EXPECT_EQ(ta.command(lines[0], 500), "");
    // 500 + 1100 = 1600 ms after the Y, which is past the end of the erase at 1510.
    ta.now += 1100;
    std::string answers;
    for (const std::string& line : lines) answers += ta.command(line, 4);
    // Records are not echoed, and five of them give five answers. The one lost in the erase
    // appears neither here nor in the total.
    EXPECT_EQ(answers, "OK\r\nOK\r\nOK\r\nOK\r\nOK\r\n\r\nDownload complete, 5 lines, 0 errors. Reset now <Y/N>?\r\n");
    // The reset question and the restart are not records.
    EXPECT_EQ(ta.command("AT", 100), "");
    EXPECT_EQ(ta.command("N", 100), "\r\nRestarting ...\r\n");
    ta.now += 2000;
    EXPECT_EQ(ta.command("ATI0", 100), answered("ATI0", {"ISDN TA KPX7710 V3.01"}));
}

TEST(SimAnswering, EachTransferOfARunOfUpgradesIsCountedAndKeptOnItsOwn) {
    TaOptions options;
    options.lineAnswer = "OK";
    options.eraseMs = 0;
    options.resetMs = 0;
    Ta ta(options);
    for (int upgrade = 1; upgrade <= 3; ++upgrade) {
        const std::string version = "ISDN TA KPX7710 V3.0" + std::to_string(upgrade);
        // The three files have 5, 6 and 7 lines, so bytes left over from an earlier transfer could
        // not go unnoticed.
        const std::vector<std::string> lines = fileLines(sim::generateFirmware({4 + upgrade, version, 78}));
        ta.command("ATUPG", 100);
        ta.command("Y", 100);
        ta.now += 100;
        std::string sent;
        for (const std::string& line : lines) {
            ta.command(line, 4);
            sent += line + "\r";
        }
        // The number of transfers goes on counting through the restarts, while the received bytes
        // begin anew with each transfer.
        EXPECT_EQ(ta.model.transfersEnded(), upgrade);
        EXPECT_EQ(ta.model.firmwareReceived(), sent) << upgrade;  // this transfer's bytes only
        ta.command("N", 100);
        ta.now += 100;
        EXPECT_EQ(ta.model.currentVersion(), version);
    }
}

// ---------------------------------------------------------------- flood

// The flood as it must read: numbered lines of FloodLine's length, from 1.
std::string floodLines(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%08d", n);
        // 6 characters for "flood ", 8 for the number, 1 blank, 47 dots and the CR LF make 64.
        text += "flood " + std::string(number) + " " + std::string(47, '.') + "\r\n";
    }
    return text;
}

TEST(SimFlood, AnEndlessStreamOfNumberedLinesInPiecesOfAnySize) {
    // The calculations below use 64 as the line length, so a change of the line must stop the test
    // here.
    ASSERT_EQ(TaModel::FloodLine.size(), 64u);
    const struct {
        const char* name;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {"one line", {64}},
        {"byte by byte", std::vector<std::size_t>(200, 1)},
        {"odd pieces across line ends", {1, 63, 65, 127, 3, 4096, 77}},
        {"a big piece", {64 * 12345}},
        {"nothing asked", {0, 0, 10}},
    };
    for (const auto& c : cases) {
        TaOptions options;
        options.flood = true;
        TaModel model(options);
        std::string got;
        for (std::size_t piece : c.pieces) {
            // The model remembers where in the stream it stopped, so pieces from several calls
            // join without a gap, even inside a line. Asking for 0 bytes must not move that place.
            const std::string bytes = model.flood(piece);
            EXPECT_EQ(bytes.size(), piece) << c.name;
            got += bytes;
        }
        // One line more than the whole ones, to cover a line that was begun: 200 bytes are 3 lines
        // and 8 bytes, so 4 lines are built and cut to 200.
        const std::string expected = floodLines(static_cast<int>(got.size() / 64 + 1));
        EXPECT_EQ(got, expected.substr(0, got.size())) << c.name;
    }
}

TEST(SimFlood, OffByDefaultAndNeverLooksLikeAnAnswer) {
    TaModel quiet(TaOptions{});
    EXPECT_EQ(quiet.flood(4096), "");

    TaOptions options;
    options.flood = true;
    Ta ta(options);
    const std::string stream = ta.model.flood(64 * 2000);
    // The texts the tool waits for, and the "$" that moves its script on.
    for (const char* awaited : {"OK", "ERROR", "ISDN", "driver", "now", "Y/N", "$", "\x1A"}) {
        EXPECT_EQ(stream.find(awaited), std::string::npos) << awaited;
    }
    // The dialogue goes on as without it.
    EXPECT_EQ(ta.command("ATI0", 100), answered("ATI0", {"ISDN TA KPX7710 V2.27"}));
    // The 2000 lines above are followed by number 2001, so the command in between has used up
    // nothing of the stream. The 15 characters are the word, the number and the blank on either
    // side of it.
    EXPECT_EQ(ta.model.flood(64).substr(0, 15), "flood 00002001 ");
}

// ---------------------------------------------------------------- misbehaving TAs

TEST(SimBehaviour, SilentNeverAnswers) {
    TaOptions options;
    options.silent = true;
    Ta ta(options);
    for (const char* line : {"ATE1\r", "ATI0\r", "ATUPG\r", "Y\r", "N\r"}) {
        // Not even an echo comes back.
        EXPECT_TRUE(ta.send(line, 100).empty()) << line;
    }
}

TEST(SimBehaviour, ErrorAllEchoesThenRefuses) {
    TaOptions options;
    options.errorAll = true;
    Ta ta(options);
    for (const char* command : {"ATE1", "ATI0", "ATI5", "AT", "ATUPG", "ATP?", "Y"}) {
        EXPECT_EQ(ta.command(command, 100), answered(command, {}, "ERROR")) << command;
    }
    // ATUPG was among the refused commands, so it must not have started an upgrade.
    EXPECT_EQ(ta.model.phase(), TaModel::Phase::Command);
}

TEST(SimBehaviour, GarbageAnswersNoiseWithoutOk) {
    TaOptions options;
    options.garbage = true;
    Ta ta(options);
    std::string previous;
    // ATI0 comes twice because the noise must differ from one answer to the next even when the
    // command is the same.
    for (const char* command : {"ATE1", "ATI0", "ATI0"}) {
        const std::string noise = ta.command(command, 100);
        ASSERT_FALSE(noise.empty()) << command;
        for (char c : noise) {
            // The cast is needed because char may be signed, and bytes from 0x80 up would then
            // compare as negative. The check also rules out an echo, whose characters lie below
            // 0x80.
            EXPECT_GE(static_cast<unsigned char>(c), 0x80) << command;
        }
        EXPECT_EQ(noise.find("OK"), std::string::npos);
        EXPECT_NE(noise, previous);
        previous = noise;
    }
}

// ---------------------------------------------------------------- stalls

// The erase question answered and the erase over: the TA takes the file from here.
void enterQuickTransfer(Ta& ta) {
    ta.command("ATUPG", 100);
    ta.command("Y", 100);
    // Enough for the reply delay and an erase of 0 ms. Callers must set eraseMs to a short time,
    // or their first records fall into the erase.
    ta.now += 100;
    ASSERT_EQ(ta.model.phase(), TaModel::Phase::Receiving);
}

TEST(SimStall, OffByDefault) {
    TaOptions options;
    options.eraseMs = 0;
    Ta ta(options);
    ta.command("ATI0", 100);
    enterQuickTransfer(ta);
    for (const std::string& line : fileLines(sim::generateFirmware({8, "V", 78}))) {
        ta.command(line, 4);
    }
    EXPECT_EQ(ta.model.transfersEnded(), 1);
    EXPECT_EQ(ta.model.stallsBegun(), 0);
    EXPECT_TRUE(ta.model.reading(ta.now));
}

TEST(SimStall, AfterTheNthRecordOfEachTransferForTheGivenTime) {
    TaOptions options;
    options.stallAfterLines = 5;
    options.stallMs = 2000;
    options.lineAnswer = "OK";
    options.eraseMs = 0;
    options.resetMs = 0;
    Ta ta(options);
    for (int transfer = 1; transfer <= 2; ++transfer) {
        enterQuickTransfer(ta);
        const auto lines = fileLines(sim::generateFirmware({20, "V", 78}));
        for (std::size_t i = 0; i < 4; ++i) {
            ta.command(lines[i], 4);
        }
        // Four records are not enough. The count so far is that of the earlier transfers, so the
        // second transfer must begin a stall of its own.
        EXPECT_TRUE(ta.model.reading(ta.now)) << transfer;
        EXPECT_EQ(ta.model.stallsBegun(), transfer - 1);

        // The 5th record and the 6th in one piece: the 6th was read with it, before the
        // stall began, and is taken and answered as usual.
        const auto out = ta.send(lines[4] + "\r" + lines[5] + "\r", 4);
        const int64_t stalledAt = ta.now;
        ASSERT_EQ(out.size(), 2u) << transfer;
        EXPECT_EQ(out[0].atMs, stalledAt + 10);
        EXPECT_EQ(out[1].atMs, stalledAt + 10);
        EXPECT_EQ(ta.model.firmwareLines(), 6);
        EXPECT_EQ(ta.model.stallsBegun(), transfer);
        EXPECT_EQ(ta.model.stallEndsAtMs(), stalledAt + 2000);
        EXPECT_FALSE(ta.model.reading(stalledAt));
        EXPECT_FALSE(ta.model.reading(stalledAt + 1999));
        // The stall's end belongs to the time after it: at 1999 ms the TA is not reading and at
        // 2000 ms it is.
        EXPECT_TRUE(ta.model.reading(stalledAt + 2000));

        // What waited on the line comes late, and the transfer ends as without the stall.
        ta.now = stalledAt + 2000;
        std::string answers;
        // Records 0 to 5 are in already. The 14 from index 6 to 19 remain, which gives 14 answers
        // before the closing text.
        for (std::size_t i = 6; i < lines.size(); ++i) {
            answers += ta.command(lines[i], 1);
        }
        std::string expected;
        for (int i = 6; i < 20; ++i) expected += "OK\r\n";
        EXPECT_EQ(answers, expected + "\r\nDownload complete, 20 lines, 0 errors. Reset now <Y/N>?\r\n");
        EXPECT_EQ(ta.model.stallsBegun(), transfer);  // once per transfer
        ta.command("N", 100);
        ta.now += 100;
    }
}

TEST(SimStall, ZeroRecordsStallsAtTheTransfersFirstByte) {
    TaOptions options;
    // Zero is a setting of its own and differs from leaving the option out, which gives no stall
    // at all.
    options.stallAfterLines = 0;
    options.stallMs = 300;
    options.eraseMs = 0;
    Ta ta(options);
    enterQuickTransfer(ta);
    // Being ready for the file does not start the stall. The first byte does, long before it makes
    // a record.
    EXPECT_TRUE(ta.model.reading(ta.now));
    ta.send("S", 1);
    EXPECT_EQ(ta.model.stallsBegun(), 1);
    EXPECT_EQ(ta.model.stallEndsAtMs(), ta.now + 300);
}

TEST(SimStall, WithoutATimeItLastsForGood) {
    TaOptions options;
    options.stallAfterLines = 2;
    options.eraseMs = 0;
    Ta ta(options);
    enterQuickTransfer(ta);
    const auto lines = fileLines(sim::generateFirmware({5, "V", 78}));
    ta.command(lines[0], 4);
    ta.command(lines[1], 4);
    // No stallMs is set, so the end is the special value NeverMs. The check below looks a whole
    // day ahead.
    EXPECT_EQ(ta.model.stallEndsAtMs(), TaModel::NeverMs);
    EXPECT_FALSE(ta.model.reading(ta.now + 24LL * 3600 * 1000));
}

TEST(SimStall, OnceAfterTheFirstCommandThatBeginsWithIt) {
    TaOptions options;
    options.stallAfter = "ATI";
    options.stallMs = 500;
    Ta ta(options);
    // "AT" is shorter than "ATI" and so does not begin with it. ATI5 below does, as the text is
    // matched at the start of the command and not as a whole.
    EXPECT_EQ(ta.command("AT", 100), answered("AT", {}));
    EXPECT_EQ(ta.model.stallsBegun(), 0);

    // Answered as without the stall, in the same time; the AT read with it is answered too.
    const auto out = ta.send("ATI5\rAT\r", 100);
    const int64_t stalledAt = ta.now;
    EXPECT_EQ(joined(out), answered("ATI5", {"KPX7710"}) + answered("AT", {}));
    // An echo and an answer for each of the two commands. The stall is counted from their arrival,
    // so their answers still go out while the TA is not reading.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].atMs, stalledAt);
    EXPECT_EQ(out[1].atMs, stalledAt + 10);
    EXPECT_EQ(ta.model.stallsBegun(), 1);
    EXPECT_FALSE(ta.model.reading(stalledAt + 499));
    EXPECT_TRUE(ta.model.reading(stalledAt + 500));

    // Later commands that begin with it are commands like any other.
    ta.now = stalledAt + 500;
    EXPECT_EQ(ta.command("ATI0"), answered("ATI0", {"ISDN TA KPX7710 V2.27"}));
    EXPECT_EQ(ta.command("ATI5", 100), answered("ATI5", {"KPX7710"}));
    EXPECT_EQ(ta.model.stallsBegun(), 1);
    EXPECT_TRUE(ta.model.reading(ta.now));
}

}  // namespace
