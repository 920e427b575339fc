// The report: exit status, JSON, the table, progress lines and the dialogue log's lines.

#include "cli/Report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace cli;

namespace {

PortReport port(const char* name, Result result, const char* reason = "") {
    PortReport p;
    p.port = QString::fromUtf8(name);
    p.device = QStringLiteral("/dev/pts/%1").arg(name[3]);
    p.result = result;
    p.reason = QString::fromUtf8(reason);
    return p;
}

Report reportOf(std::vector<PortReport> ports, bool interrupted = false) {
    Report r;
    r.command = "upgrade";
    r.ports = std::move(ports);
    r.interrupted = interrupted;
    return r;
}

}  // namespace

TEST(CliReport, ExitStatusFollowsTheWorstPort) {
    struct Case {
        std::vector<Result> results;
        bool interrupted;
        bool searchAllSlots;
        int status;
    };
    const Case cases[] = {
        {{Result::Succeeded, Result::Succeeded}, false, false, 0},
        {{Result::Succeeded, Result::Failed}, false, false, 1},
        {{Result::Succeeded, Result::NotFound}, false, false, 1},
        {{Result::Succeeded, Result::Interrupted}, false, false, 1},
        {{Result::Succeeded, Result::Succeeded}, true, false, 130},
        {{Result::Failed}, true, false, 130},
        // A search over all slots: slots without a TA are no failure, finding none is.
        {{Result::NotFound, Result::Succeeded, Result::NotFound}, false, true, 0},
        {{Result::NotFound, Result::NotFound}, false, true, 1},
        {{Result::Succeeded, Result::Failed}, false, true, 1},
    };
    for (const Case& c : cases) {
        std::vector<PortReport> ports;
        for (Result result : c.results) ports.push_back(port("COM1", result));
        EXPECT_EQ(exitStatus(reportOf(ports, c.interrupted), c.searchAllSlots), c.status);
    }
}

TEST(CliReport, JsonHasOneEntryPerPortWithEveryField) {
    PortReport ok = port("COM1", Result::Succeeded);
    ok.model = "KPX7710";
    ok.oldVersion = "ISDN TA KPX7710 V2.27";
    ok.newVersion = "ISDN TA KPX7710 V3.01";
    ok.timeMs = 21500;
    PortReport bad = port("COM2", Result::Failed, "UPGRADE ERROR.: no answer at 'SEND3' (script line 3)");
    bad.boxes.push_back({"error", "Transfer stopped\rfor good"});
    PortReport read = port("COM3", Result::Succeeded);
    read.settings = SettingValues{{SettingId::Codec, QString("u-Law")}, {SettingId::Sad4, std::nullopt}};

    const QJsonDocument doc = QJsonDocument::fromJson(toJson(reportOf({ok, bad, read}), 1));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["command"].toString(), "upgrade");
    EXPECT_EQ(root["exit-status"].toInt(), 1);
    EXPECT_FALSE(root["interrupted"].toBool());
    const QJsonArray ports = root["ports"].toArray();
    ASSERT_EQ(ports.size(), 3);
    const QJsonObject first = ports[0].toObject();
    EXPECT_EQ(first["port"].toString(), "COM1");
    EXPECT_EQ(first["device"].toString(), "/dev/pts/1");
    EXPECT_EQ(first["result"].toString(), "succeeded");
    EXPECT_EQ(first["model"].toString(), "KPX7710");
    EXPECT_EQ(first["old-version"].toString(), "ISDN TA KPX7710 V2.27");
    EXPECT_EQ(first["new-version"].toString(), "ISDN TA KPX7710 V3.01");
    EXPECT_EQ(first["time-ms"].toInteger(), 21500);
    EXPECT_FALSE(first.contains("settings"));
    const QJsonObject second = ports[1].toObject();
    EXPECT_EQ(second["result"].toString(), "failed");
    EXPECT_EQ(second["reason"].toString(), "UPGRADE ERROR.: no answer at 'SEND3' (script line 3)");
    ASSERT_EQ(second["messages"].toArray().size(), 1);
    EXPECT_EQ(second["messages"][0]["kind"].toString(), "error");
    EXPECT_EQ(second["messages"][0]["text"].toString(), "Transfer stopped\rfor good");
    const QJsonObject settings = ports[2].toObject()["settings"].toObject();
    EXPECT_EQ(settings["codec"].toString(), "u-Law");
    EXPECT_TRUE(settings["sad4"].isNull());
}

TEST(CliReport, TableHasARowPerPortThenReasonsAndMessages) {
    PortReport ok = port("COM1", Result::Succeeded);
    ok.oldVersion = "V2.27";
    ok.newVersion = "V3.01";
    ok.timeMs = 21549;
    PortReport bad = port("/dev/ttyUSB7", Result::Failed, "no TA answered");
    bad.device = "/dev/ttyUSB7";
    bad.boxes.push_back({"warning", "Modem busy\rtry again"});
    EXPECT_EQ(formatTable(reportOf({ok, bad})).toStdString(),
              "PORT          DEVICE        RESULT     OLD VERSION  NEW VERSION  TIME\n"
              "COM1          /dev/pts/1    succeeded  V2.27        V3.01        21.5 s\n"
              "/dev/ttyUSB7  /dev/ttyUSB7  failed     -            -            0.0 s\n"
              "/dev/ttyUSB7: failed: no TA answered\n"
              "/dev/ttyUSB7: message (warning): Modem busy try again\n");
}

TEST(CliReport, ProgressLines) {
    struct Case {
        Progress progress;
        const char* line;
    };
    const Case cases[] = {
        {{"COM1", "Detecting COM1...", 0, 0, false, Result::Failed}, "COM1: Detecting COM1..."},
        {{"COM2", "Loading ...50/200", 50, 200, false, Result::Failed}, "COM2:  25% line 50/200 Loading ...50/200"},
        {{"COM3", "Loading ...20/20", 20, 20, false, Result::Failed}, "COM3: 100% line 20/20 Loading ...20/20"},
        {{"COM4", "Upgrade over . Thank you !!", 20, 20, true, Result::Succeeded}, "COM4: succeeded - Upgrade over . Thank you !!"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressLine(c.progress).toStdString(), c.line);
}

TEST(CliReport, SlotsAsTableAndJson) {
    const std::vector<SlotInfo> comSlots = {{"COM1", "/dev/ttyS0", false, "Permission denied"},
                                         {"COM2", "/tmp/ta", true, ""},
                                         {"COM3", "", false, "no device on this system"}};
    EXPECT_EQ(formatSlots(comSlots).toStdString(),
              "PORT  DEVICE      OPENS\n"
              "COM1  /dev/ttyS0  no: Permission denied\n"
              "COM2  /tmp/ta     yes\n"
              "COM3  -           no: no device on this system\n");
    const QJsonArray ports = QJsonDocument::fromJson(slotsToJson(comSlots)).object()["ports"].toArray();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_TRUE(ports[1]["opens"].toBool());
    EXPECT_EQ(ports[0]["reason"].toString(), "Permission denied");
}

TEST(CliReport, LogLinesEscapeControlBytes) {
    struct Case {
        QByteArray bytes;
        const char* text;
    };
    const Case cases[] = {
        {"ATI0\r", "ATI0\\r"},
        {"\r\nOK\r\n", "\\r\\nOK\\r\\n"},
        {QByteArray("a\0b", 3), "a\\x00b"},
        {"\x1a\x7f\xff\t", "\\x1a\\x7f\\xff\\t"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeBytes(c.bytes).toStdString(), c.text);
    EXPECT_EQ(logLine(12.3456, "COM2", "tx", "ATZ\\r").toStdString(), "12.346 COM2 tx ATZ\\r\n");
}

// A failed run's reason says how its last step ended: a hang-up is told as a lost line
// with its reason, never as a missing answer.
// A failure says what the TA was sent and what it answered, in words for a terminal,
// from the job's typed result alone.
TEST(CliReport, FailureTextNamesTheCommandAndTheAnswer) {
    auto result = [](Reason reason, const char* command, const char* answer, const char* detail) {
        JobResult r;
        r.outcome = Outcome::Failed;
        r.reason = reason;
        r.command = command;
        r.answer = answer;
        r.detail = QString::fromUtf8(detail);
        return r;
    };
    JobResult refused = result(Reason::SettingsRefused, "AT&N0", "OK", "");
    refused.refusedCommands = {"ATSPID0=0101", "AT&ZI0=1*2"};
    struct Case {
        const char* name;
        JobResult result;
        QString text;
    };
    const Case cases[] = {
        {"line_lost_in_the_transfer", result(Reason::LineLost, "SEND3", "", "the line hung up"),
         "line lost (the line hung up) at 'SEND3'"},
        {"unanswered_step", result(Reason::NoAnswer, "Y", "", ""), "no answer to 'Y'"},
        {"answered_otherwise", result(Reason::NoAnswer, "ATUPG", "ATUPG\r\r\nBUSY\r\n", ""),
         "no awaited answer to 'ATUPG' (the TA said: BUSY)"},
        {"only_the_echo_came", result(Reason::NoAnswer, "AT&W0&W1", "AT&W0&W1\r", ""), "no answer to 'AT&W0&W1'"},
        {"store_refused", result(Reason::ErrorAnswer, "AT&W0&W1", "AT&W0&W1\r\r\nERROR\r\n", ""),
         "the TA answered ERROR to 'AT&W0&W1'"},
        {"set_commands_refused", refused, "the TA answered ERROR to 'ATSPID0=0101', 'AT&ZI0=1*2'"},
        {"gate_closed", result(Reason::UpgradeNotAnnounced, "ATUPG", "", ""),
         "the TA did not announce its upgrade procedure after 'ATUPG'"},
        {"step_that_threw", result(Reason::TransferFailed, "SEND3", "", "File \"fw\": line 2 holds a NUL byte"),
         "File \"fw\": line 2 holds a NUL byte at 'SEND3'"},
        {"command_with_a_control_byte", result(Reason::ErrorAnswer, "AT\x01", "", ""),
         "the TA answered ERROR to 'AT\\x01'"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureText(c.result), c.text) << c.name;
}
