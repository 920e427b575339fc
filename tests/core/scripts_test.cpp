// Splitting of script lines into command and reply.

#include "core/Dialogue.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One line to split and what each buffer must hold afterwards. The second field has no member here
// because the call has no buffer for it.
struct SplitCase {
    const char* name;
    std::string line;
    std::string command;  // expected content of the command buffer
    std::string reply;    // expected content of the reply buffer
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Tells a buffer left alone from one given an empty field: "NoSemicolon" expects this text in
// both, ";;;" expects "" in both.
constexpr const char* Untouched = "<before>";  // what both buffers held before the call

class GetCommandTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GetCommandTest, SplitsFields) {
    const SplitCase& c = GetParam();
    char command[CmdBufSize];
    char reply[ReplyBufSize];
    // Both arrays start uninitialized, so without this fill the checks would read indeterminate
    // bytes wherever a field is not written.
    std::strcpy(command, Untouched);
    std::strcpy(reply, Untouched);

    dialogue::GetCommand(c.line.c_str(), command, CmdBufSize, reply, ReplyBufSize);

    EXPECT_EQ(std::string(command), c.command);
    EXPECT_EQ(std::string(reply), c.reply);
}

// Puts the semicolon that follows it at character 80, the last one that counts, so the command is
// closed but the reply is never reached.
const std::string Long79(79, 'x');

// A field counts only once its own semicolon is seen. In "SemicolonAt80", 10 + 3 + 66 = 79
// characters precede the reply's semicolon, which is therefore the 80th and still closes it.
INSTANTIATE_TEST_SUITE_P(
    Lines, GetCommandTest,
    ::testing::Values(
        SplitCase{"Plain", "ATUPG;1;driver;", "ATUPG", "driver"},
        SplitCase{"TwoSpacesKept", "  ;1;OK;", "  ", "OK"},
        SplitCase{"CaseAndBlanksKept", "at i0 ;1; Ok ;", "at i0 ", " Ok "},
        SplitCase{"ReplyNotClosed", "ATZ;1;OK", "ATZ", Untouched},
        SplitCase{"OnlyTwoFields", "ATZ;a long second field;", "ATZ", Untouched},
        SplitCase{"FourFields", "ATH3;1;OK;extra;", "ATH3", "OK"},
        SplitCase{"TrailingTextDropped", "ATH3;1;OK;tail", "ATH3", "OK"},
        SplitCase{"NoSemicolon", "ATGBOOT5", Untouched, Untouched},
        SplitCase{"EmptyFields", ";;;", "", ""},
        SplitCase{"EmptyReply", "AT;1;;", "AT", ""},
        SplitCase{"ColonReply", "AT!0000EM;1;:;", "AT!0000EM", ":"},
        SplitCase{"AngleReply", "SEND3;1;<Y/N>;", "SEND3", "<Y/N>"},
        // A line is split as if it ended after its 80th character.
        SplitCase{"CutAt80", Long79 + ";1;OK;", Long79, Untouched},
        SplitCase{"SemicolonAt80", std::string(10, 'c') + ";1;" + std::string(66, 'r') + ";tail", "cccccccccc",
                  std::string(66, 'r')}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
