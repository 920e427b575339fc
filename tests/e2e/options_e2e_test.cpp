// The program asked about itself: --help, --version and --list-ports answer on standard
// output and end with status 0, without a display (no window, no port probed).

#include "Harness.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// No display of any kind: a program that wanted a window could not get one.
const std::vector<std::string> NoDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LC_ALL=C"};

std::vector<std::string> withNoDisplay(std::vector<std::string> env) {
    env.insert(env.end(), NoDisplay.begin(), NoDisplay.end());
    return env;
}

}  // namespace

TEST(OptionsE2eTest, HelpAndVersionNeedNoDisplay) {
    const struct {
        std::vector<std::string> args;
        const char* firstLine;
        const char* alsoPrinted;  // nullptr: nothing else
    } cases[] = {
        {{"--help"}, "Usage: isdn-ta-tool [AUTOOFF] [DEBUG]", "--list-ports"},
        {{"DEBUG", "--Help"}, "Usage: isdn-ta-tool", "TYPE=1..4"},
        {{"--version"}, "isdn-ta-tool 2.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv{TOOL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child tool(argv, NoDisplay);
        ASSERT_EQ(tool.waitExit(seconds(30)), 0);
        const std::string first = tool.expect("", seconds(5));
        EXPECT_EQ(first.rfind(c.firstLine, 0), 0u) << first;
        if (c.alsoPrinted) {
            EXPECT_NE(tool.expect(c.alsoPrinted, seconds(5)), "");
        } else {
            EXPECT_EQ(tool.lines().size(), 1u);  // the version alone
        }
    }
}

TEST(OptionsE2eTest, ListPortsShowsEachSlotAndWhetherItOpens) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    auto sim = startSimulator(link, {});
    Child tool({TOOL_PATH, "--list-ports"},
               withNoDisplay({"ISDN_TA_COM2=" + link, "ISDN_TA_COM5=/nonexistent/isdn-e2e-tty5"}));
    ASSERT_EQ(tool.waitExit(seconds(30)), 0);
    EXPECT_NE(tool.expect("PORT", seconds(5)), "");
    const std::string com2 = tool.expect("COM2 ", seconds(5));
    EXPECT_NE(com2.find(link), std::string::npos) << com2;
    EXPECT_NE(com2.find("ISDN_TA_COM2"), std::string::npos) << com2;
    EXPECT_NE(com2.find(" yes"), std::string::npos) << com2;
    const std::string com5 = tool.expect("COM5 ", seconds(5));
    EXPECT_NE(com5.find("/nonexistent/isdn-e2e-tty5"), std::string::npos) << com5;
    EXPECT_NE(com5.find(" no: "), std::string::npos) << com5;
    // One line per slot under the heading.
    int slotLines = 0;
    for (const std::string& line : tool.lines()) slotLines += line.rfind("COM", 0) == 0 ? 1 : 0;
    EXPECT_EQ(slotLines, 8);
}
