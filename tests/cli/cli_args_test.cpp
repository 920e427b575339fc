// The command line of isdn-ta-cli: what each command takes, and the usage errors.

#include "cli/Args.h"

#include <gtest/gtest.h>

using namespace cli;

namespace {

ParsedArgs parse(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* w : words) list << QString::fromUtf8(w);
    return parseArgs(list);
}

}  // namespace

TEST(CliArgs, CommandsTakeTheirPortsAndOptions) {
    const ParsedArgs upgrade = parse({"upgrade", "--file", "fw.s37", "--json", "COM1", "/dev/ttyUSB3", "--log=run.log",
                                      "--init", "init.s37", "--type", "3"});
    ASSERT_TRUE(upgrade.args) << upgrade.error.toStdString();
    EXPECT_EQ(upgrade.args->command, Command::Upgrade);
    EXPECT_EQ(upgrade.args->ports, (QStringList{"COM1", "/dev/ttyUSB3"}));
    EXPECT_EQ(upgrade.args->firmwareFile, "fw.s37");
    EXPECT_EQ(upgrade.args->initFile, "init.s37");
    EXPECT_EQ(upgrade.args->type, 3);
    EXPECT_EQ(upgrade.args->logFile, "run.log");
    EXPECT_TRUE(upgrade.args->json);

    const ParsedArgs write = parse({"write", "COM2", "--set", "codec=u-Law", "--set=spid1=12 34", "--from", "s.txt"});
    ASSERT_TRUE(write.args) << write.error.toStdString();
    EXPECT_EQ(write.args->sets, (QStringList{"codec=u-Law", "spid1=12 34"}));
    EXPECT_EQ(write.args->fromFile, "s.txt");
    EXPECT_FALSE(write.args->json);
    EXPECT_FALSE(write.args->noVerify) << "a write reads back what it stored unless told not to";
    const ParsedArgs unverified = parse({"write", "--no-verify", "COM2", "--set", "codec=u-Law"});
    ASSERT_TRUE(unverified.args) << unverified.error.toStdString();
    EXPECT_TRUE(unverified.args->noVerify);

    const ParsedArgs detect = parse({"detect"});
    ASSERT_TRUE(detect.args);
    EXPECT_EQ(detect.args->command, Command::Detect);
    EXPECT_TRUE(detect.args->ports.isEmpty());

    // After "--" everything is a PORT, even what looks like an option.
    const ParsedArgs dashed = parse({"read", "--", "--odd-device-name"});
    ASSERT_TRUE(dashed.args);
    EXPECT_EQ(dashed.args->ports, QStringList{"--odd-device-name"});
}

TEST(CliArgs, HelpAndVersionWinOverEverythingElse) {
    for (auto words : {std::initializer_list<const char*>{"--help"}, {"upgrade", "--bogus", "--help"}, {"-h"}}) {
        const ParsedArgs parsed = parse(words);
        ASSERT_TRUE(parsed.args);
        EXPECT_TRUE(parsed.args->help);
    }
    const ParsedArgs version = parse({"frobnicate", "--version"});
    ASSERT_TRUE(version.args);
    EXPECT_TRUE(version.args->version);
    EXPECT_TRUE(versionText().startsWith("isdn-ta-cli "));
    EXPECT_TRUE(helpText().contains("Usage: isdn-ta-cli COMMAND"));
}

TEST(CliArgs, UsageErrorsNameWhatIsWrong) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"flash", "COM1"}, "unknown command 'flash'"},
        {{"detect", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"read"}, "'read' needs at least one PORT"},
        {{"write", "COM1"}, "'write' needs --set NAME=VALUE or --from FILE"},
        {{"upgrade", "COM1"}, "'upgrade' needs --file FW"},
        {{"upgrade", "--file"}, "option '--file' needs a value"},
        {{"upgrade", "--file", "a", "--file", "b", "COM1"}, "option '--file' given twice"},
        {{"upgrade", "--file", "a", "--type", "5", "COM1"}, "--type takes 1, 2, 3 or 4, not '5'"},
        {{"upgrade", "--file", "a", "--type", "x", "COM1"}, "--type takes 1, 2, 3 or 4, not 'x'"},
        {{"detect", "--set", "codec=u-Law"}, "option '--set' does not go with 'detect'"},
        {{"read", "--file", "fw", "COM1"}, "option '--file' does not go with 'read'"},
        {{"ports", "--log", "x"}, "option '--log' does not go with 'ports'"},
        {{"ports", "COM1"}, "'ports' takes no PORT"},
        {{"detect", "--json=yes"}, "option '--json' takes no value"},
        {{"read", "--no-verify", "COM1"}, "option '--no-verify' does not go with 'read'"},
        {{"write", "--no-verify=yes", "--set", "codec=u-Law", "COM1"}, "option '--no-verify' takes no value"},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* w : c.words) list << QString::fromUtf8(w);
        const ParsedArgs parsed = parseArgs(list);
        EXPECT_FALSE(parsed.args) << list.join(' ').toStdString();
        EXPECT_EQ(parsed.error.toStdString(), c.error) << list.join(' ').toStdString();
    }
}
