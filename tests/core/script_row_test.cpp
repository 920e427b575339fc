// Script rows: every kind of upgrade script line taken apart as the runner takes it (the
// bytes it writes, the CR, the reply awaited, the watchdog, the reply check, the early-end
// rule, what it shows and where it leaves the TA), as a table; then the cuts and the
// command a line without one keeps.

#include "core/Lists.h"
#include "core/ScriptRow.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using script::EarlyEnd;
using script::RowKind;
using script::ScriptRow;

namespace {

struct RowCase {
    const char* name;
    QByteArray line;
    RowKind kind;
    QByteArray text;  // the command block's text, CR included
    std::optional<QByteArray> awaited;
    int watchdogMs;
    int replyCheckMs;
    EarlyEnd earlyEnd;
    bool writes;
    int holdBeforeMs;
    bool clearsConsole;
    bool logsReplies;
    bool showsErasing;
    bool alwaysAnswered;
    bool gatesNext;
    std::optional<UpgradePhase> phaseAfter;
    std::optional<UpgradePhase> phaseAfterTransfer;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

constexpr EarlyEnd ResultCodeOnly{true, false, false, false};
constexpr EarlyEnd UpgradeStartRule{true, true, true, true};
constexpr EarlyEnd EraseLineRule{false, false, true, false};
constexpr EarlyEnd YesLikeRule{false, false, true, false};

const RowCase RowCases[] = {
    // name, line, kind, text, awaited, watchdog, check, early end, writes, hold, clears, logs, erasing, answered, gates, phase, after transfer
    {"atupg", "ATUPG;1;driver;", RowKind::UpgradeStart, "ATUPG\r", QByteArray("driver"), 12000, 600, UpgradeStartRule,
     true, 0, false, false, false, false, true, UpgradePhase::Announced, std::nullopt},
    {"yes", "Y;1;now;", RowKind::Yes, "Y\r", QByteArray("now"), 12000, 6000, EraseLineRule, true, 0, false, false, true,
     false, false, UpgradePhase::Erasing, std::nullopt},
    {"no awaiting nothing", "N;1;NO;", RowKind::No, "N\r", std::nullopt, 12000, 6000, ResultCodeOnly, true, 0, false,
     false, false, false, false, UpgradePhase::Restarting, std::nullopt},
    {"no awaiting OK", "N;1;OK;", RowKind::No, "N\r", QByteArray("OK"), 12000, 6000, ResultCodeOnly, true, 0, false,
     false, false, false, false, UpgradePhase::Restarting, std::nullopt},
    {"bare AT", "AT;1;OK;", RowKind::BareAt, "AT\r", QByteArray("OK"), 12000, 600, ResultCodeOnly, true, 5000, false,
     false, false, false, false, std::nullopt, std::nullopt},
    {"bare AT awaiting nothing", "AT;1;NO;", RowKind::BareAt, "AT\r", std::nullopt, 12000, 600, ResultCodeOnly, true,
     5000, false, false, false, false, false, std::nullopt, std::nullopt},
    {"ATI0", "ATI0;1;OK;", RowKind::Identify, "ATI0\r", QByteArray("OK"), 12000, 600, ResultCodeOnly, true, 0, true,
     true, false, false, false, std::nullopt, std::nullopt},
    {"ATI3", "ATI3;1;OK;", RowKind::Identify, "ATI3\r", QByteArray("OK"), 12000, 600, ResultCodeOnly, true, 0, true,
     false, false, false, false, std::nullopt, std::nullopt},
    {"AT command", "ATH3;1;OK;", RowKind::AtCommand, "ATH3\r", QByteArray("OK"), 12000, 600, ResultCodeOnly, true, 0,
     false, false, false, false, false, std::nullopt, std::nullopt},
    {"SEND1", "SEND1;1;programmed;", RowKind::SendFirmware, "SEND1", QByteArray("programmed"), 60000, 600,
     ResultCodeOnly, false, 0, false, false, false, true, false, std::nullopt, UpgradePhase::Transferred},
    {"SEND2", "SEND2;1;code;", RowKind::SendInit, "SEND2", QByteArray("code"), 12000, 600, ResultCodeOnly, false, 0,
     false, false, false, false, false, std::nullopt, std::nullopt},
    {"SEND3", "SEND3;1;<Y/N>;", RowKind::SendFirmwarePaced, "SEND3", QByteArray("<Y/N>"), 12000, 600, ResultCodeOnly,
     false, 0, false, false, false, false, false, std::nullopt, UpgradePhase::Transferred},
    // DELAY's own 1000 ms never outlived the common watchdog: its step lasts 12 s.
    {"DELAY", "DELAY;1;NO;", RowKind::Delay, "DELAY", std::nullopt, 12000, 600, ResultCodeOnly, false, 0, false, false,
     false, false, false, std::nullopt, std::nullopt},
    // Not an AT command: written as it stands, no CR.
    {"dump byte", "00;1;:;", RowKind::Plain, "00", QByteArray(":"), 12000, 600, ResultCodeOnly, true, 0, false, false,
     false, false, false, std::nullopt, std::nullopt},
    {"blanks", "  ;1;OK;", RowKind::Plain, "  ", QByteArray("OK"), 12000, 600, ResultCodeOnly, true, 0, false, false,
     false, false, false, std::nullopt, std::nullopt},
    // A command that merely starts with Y is checked as slowly as Y, and its "$" skips as
    // Y's does, but it is no erase: no CR, no Erasing, no phase.
    {"Y-like", "Yes;1;OK;", RowKind::Plain, "Yes", QByteArray("OK"), 12000, 6000, YesLikeRule, true, 0, false, false,
     false, false, false, std::nullopt, std::nullopt},
    {"N-like", "NOW;1;OK;", RowKind::Plain, "NOW", QByteArray("OK"), 12000, 6000, ResultCodeOnly, true, 0, false,
     false, false, false, false, std::nullopt, std::nullopt},
    // ATUPG inside another command gates the next step but announces nothing.
    {"ATUPG inside", "AT&FATUPG;1;OK;", RowKind::AtCommand, "AT&FATUPG\r", QByteArray("OK"), 12000, 600,
     ResultCodeOnly, true, 0, false, false, false, false, true, std::nullopt, std::nullopt},
    // No reply field: the empty text is awaited, which nothing completes.
    {"no reply field", "ATZ;1;", RowKind::AtCommand, "ATZ\r", QByteArray(""), 12000, 600, ResultCodeOnly, true, 0,
     false, false, false, false, false, std::nullopt, std::nullopt},
    // Fields after the reply are read over.
    {"extra fields", "ATZ;1;OK;x;y;", RowKind::AtCommand, "ATZ\r", QByteArray("OK"), 12000, 600, ResultCodeOnly, true,
     0, false, false, false, false, false, std::nullopt, std::nullopt},
};

class ScriptRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(ScriptRowTest, TakesTheLineAsTheRunnerDoes) {
    const RowCase& c = GetParam();
    const ScriptRow row = script::parseRow(c.line);
    EXPECT_EQ(row.kind, c.kind) << script::rowKindName(row.kind);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.awaited, c.awaited);
    EXPECT_EQ(row.watchdogMs, c.watchdogMs);
    EXPECT_EQ(row.replyCheckMs, c.replyCheckMs);
    EXPECT_EQ(row.earlyEnd, c.earlyEnd);
    EXPECT_EQ(row.writes(), c.writes);
    EXPECT_EQ(row.holdBeforeMs, c.holdBeforeMs);
    EXPECT_EQ(row.clearsConsole, c.clearsConsole);
    EXPECT_EQ(row.logsReplies, c.logsReplies);
    EXPECT_EQ(row.showsErasing, c.showsErasing);
    EXPECT_EQ(row.alwaysAnswered, c.alwaysAnswered);
    EXPECT_EQ(row.gatesNext, c.gatesNext);
    EXPECT_EQ(row.phaseAfter, c.phaseAfter);
    EXPECT_EQ(row.phaseAfterTransfer, c.phaseAfterTransfer);
}

INSTANTIATE_TEST_SUITE_P(ScriptRow, ScriptRowTest, ::testing::ValuesIn(RowCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The Upgrade button's script, row by row: the bytes the run writes, in order.
TEST(ScriptRowList, TheRunScriptWritesWhatTheRunnerWrites) {
    const QStringList lines = design::ListBox3Items();
    QByteArray held;
    QList<QByteArray> written;
    for (const QString& line : lines) {
        const ScriptRow row = script::parseRow(line.toLatin1(), held);
        held = row.text;
        written << (row.writes() ? row.text : QByteArray("[") + script::rowKindName(row.kind) + "]");
    }
    EXPECT_EQ(written, (QList<QByteArray>{"ATUPG\r", "Y\r", "[SEND3]", "N\r", "AT\r", "ATI0\r", "ATH3\r", "ATZ\r"}));
}

// A line without a command field keeps the command block as the step before left it, its
// CR included; an AT command kept so gets one more CR, as the block did.
TEST(ScriptRowHeld, ALineWithoutACommandKeepsTheOneBefore) {
    struct Case {
        const char* line;
        QByteArray held;
        QByteArray text;
        RowKind kind;
        std::optional<UpgradePhase> phase;
    };
    const Case cases[] = {
        {"ATGBOOT5", "", "", RowKind::Plain, std::nullopt},
        {"ATGBOOT5", "ATI3\r", "ATI3\r\r", RowKind::Identify, std::nullopt},
        {"", "SEND1", "SEND1", RowKind::SendFirmware, std::nullopt},
        // The erase command kept: written again as it is, and the TA is erasing again.
        {"ATZ", "Y\r", "Y\r", RowKind::Plain, UpgradePhase::Erasing},
        {"ATZ", "N\r", "N\r", RowKind::Plain, UpgradePhase::Restarting},
        // A command field, even empty, replaces what was held.
        {";1;OK;", "ATZ\r", "", RowKind::Plain, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " after " + c.held.toStdString());
        const ScriptRow row = script::parseRow(c.line, c.held);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.phaseAfter, c.phase);
    }
    // The block has room for its NUL: CRs stop coming once it is full.
    QByteArray held = "AT";
    for (int i = 0; i < CmdBufSize * 2; ++i) held = script::parseRow("x", held).text;
    EXPECT_EQ(held.size(), CmdBufSize - 1);
    EXPECT_EQ(held.left(2), "AT");
    EXPECT_EQ(held.count('\r'), CmdBufSize - 3);
}

// The line is read up to its first NUL and TextCut characters: a field closed beyond the
// cut does not exist, one closed within it keeps every byte.
TEST(ScriptRowCuts, ReadsTheLineUpToItsCut) {
    const QByteArray longCommand(TextCut - 1, 'A');
    EXPECT_EQ(script::parseRow(longCommand + ";1;OK;").text, longCommand) << "the field closes at the cut";
    EXPECT_EQ(script::parseRow("AT" + QByteArray(TextCut - 2, 'B') + ";1;OK;", "held").text, "held")
        << "its ';' is past the cut";
    EXPECT_EQ(script::parseRow(QByteArray("ATZ;1;O\0K;", 10)).awaited, std::optional<QByteArray>(QByteArray()))
        << "the NUL ends the line before the reply field closes: nothing that can come is awaited";
    const ScriptRow cut = script::parseRow(QByteArray("AT") + QByteArray(TextCut - 3, 'C') + ";");
    EXPECT_EQ(cut.text.size(), TextCut);
    EXPECT_TRUE(cut.text.endsWith('\r'));
    EXPECT_EQ(script::parseRow("AT\x80\xff;1;\x01OK;").text, QByteArray("AT\x80\xff\r")) << "bytes are never altered";
}

}  // namespace
