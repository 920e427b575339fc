// The report: exit status, JSON, the table, progress lines and the dialogue log's lines.

#include "cli/Report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

using namespace cli;

namespace {

// The device is built from the fourth character of the name, so a name needs at least four: "COM1"
// gives "/dev/pts/1". "/dev/ttyUSB7" would give "/dev/pts/v", which is why a test with such a port
// sets the device itself afterwards.
PortReport port(const char* name, Result result, const char* reason = "") {
    PortReport p;
    p.port = QString::fromUtf8(name);
    p.device = QStringLiteral("/dev/pts/%1").arg(name[3]);
    p.result = result;
    p.reason = QString::fromUtf8(reason);
    return p;
}

// Fills in a finished "upgrade" run and leaves the remaining members at their defaults. A test
// about another command overwrites the command afterwards, and one about a dry run, a start time
// or a firmware sets that member on the returned report.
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
    // An interruption of the whole run outranks the results: a failed port gives 1 alone but 130
    // with the flag set. A port whose own result is Interrupted, without the flag, counts like a
    // failure and gives 1. 130 is also what shells report for a program ended by SIGINT, 128 + 2.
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
        // The ports share one name because the expected status depends on their results and the
        // two flags alone.
        for (Result result : c.results) ports.push_back(port("COM1", result));
        EXPECT_EQ(exitStatus(reportOf(ports, c.interrupted), c.searchAllSlots), c.status);
    }
}

// The JSON contract: every key of format 1 with its type, whatever the command; what is
// missing is null, never "". Keys may be added within a format, none removed or changed.
TEST(CliReport, JsonKeepsTheShapeOfItsFormat) {
    enum Type { String, Number, Bool, Object, Array, Null };
    // A key that is absent reads as an undefined value and ends up as Null here, just like a key
    // that holds null. The type checks therefore need the comparison of the key lists beside them,
    // which tells a dropped key from a null one.
    auto typeOf = [](const QJsonValue& v) {
        if (v.isString()) return String;
        if (v.isDouble()) return Number;
        if (v.isBool()) return Bool;
        if (v.isObject()) return Object;
        if (v.isArray()) return Array;
        return Null;
    };
    // Sorted so that the list can be compared directly with one collected from a std::map, which
    // iterates in ascending key order.
    auto keysOf = [](const QJsonObject& o) {
        QStringList keys = o.keys();
        keys.sort();
        return keys;
    };

    PortReport ok = port("COM1", Result::Succeeded);
    ok.model = "KPX7710";
    ok.oldVersion = "ISDN TA KPX7710 V2.27";
    ok.newVersion = "ISDN TA KPX7710 V3.01";
    ok.timeMs = 21500;
    ok.firmwareLinesSent = 20;
    PortReport bad = port("COM2", Result::Failed, "no TA answered");
    // The hint is what the user may try, kept apart from the reason, which says what went wrong;
    // both have their own key in the JSON and their own line on the terminal.
    bad.hint = "check the cable";
    PortReport erased = port("COM4", Result::Failed, "the serial port has taken nothing for 10 s");
    // A transfer that broke off: 7 of the file's 20 lines were sent and the flash was already
    // erased, so the report has to carry both facts although the port failed.
    erased.firmwareLinesSent = 7;
    erased.flashErased = true;
    Report r = reportOf({ok, bad, erased});
    // A fixed offset of 3600 s makes the expected text end in "+01:00" whatever time zone the test
    // machine is set to.
    r.started = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5), Qt::OffsetFromUTC, 3600);
    // The members in order are path, size in bytes, number of lines, checksum and the version
    // text. The JSON has one key more than that: "version-number" is derived from the text, here
    // "3.01" from "ISDN TA KPX7710 V3.01".
    r.firmware = FileFacts{"/fw/fw-small.s37", 1510, 20, "ab12", "ISDN TA KPX7710 V3.01"};

    // The exit status is handed in by the caller and written as it is, not worked out from the
    // ports, so a caller has to pass the status the process will really end with.
    const QJsonObject root = QJsonDocument::fromJson(toJson(r, 1)).object();
    const std::map<QString, Type> rootKeys = {
        {"format", Number},   {"program", String}, {"program-version", String}, {"started", String},
        {"command", String},  {"dry-run", Bool},   {"exit-status", Number},     {"interrupted", Bool},
        {"firmware", Object}, {"init", Null},      {"ports", Array},
    };
    QStringList expected;
    // Collects the keys while checking their types, so a key added to the JSON has to be added to
    // the map as well, or the comparison of the lists fails.
    for (const auto& [key, type] : rootKeys) {
        expected << key;
        EXPECT_EQ(typeOf(root[key]), type) << key.toStdString();
    }
    EXPECT_EQ(keysOf(root), expected);
    EXPECT_EQ(root["format"].toInt(), 1);
    EXPECT_EQ(root["program"].toString(), "isdn-ta-cli");
    EXPECT_EQ(root["started"].toString(), "2026-12-18T09:30:05+01:00");
    EXPECT_EQ(root["exit-status"].toInt(), 1);
    const QJsonObject firmware = root["firmware"].toObject();
    EXPECT_EQ(keysOf(firmware), (QStringList{"lines", "path", "sha256", "size", "version", "version-number"}));
    EXPECT_EQ(firmware["size"].toInteger(), 1510);
    EXPECT_EQ(firmware["lines"].toInt(), 20);
    EXPECT_EQ(firmware["version-number"].toString(), "3.01");

    // The keys of one port after a plain upgrade. The settings keys are present but null because
    // this port had no settings read, compared or written; leaving them out would change the shape
    // that scripts rely on.
    const std::map<QString, Type> succeeded = {
        {"port", String},         {"device", String},         {"result", String},
        {"reason", Null},         {"hint", Null},             {"model", String},
        {"old-version", String},  {"old-version-number", String}, {"new-version", String},
        {"new-version-number", String}, {"version-unchanged", Bool}, {"time-ms", Number},
        {"firmware-lines-sent", Number}, {"flash-erased", Bool},
        {"settings", Null},       {"changes", Null},
        {"settings-before-upgrade", Null}, {"settings-after-upgrade", Null},
        {"settings-kept", Null},  {"settings-restored", Null},
    };
    const QJsonArray ports = root["ports"].toArray();
    ASSERT_EQ(ports.size(), 3);
    const QJsonObject first = ports[0].toObject();
    // The list is used again for the ports; without clearing it the root's keys would still be in
    // it.
    expected.clear();
    for (const auto& [key, type] : succeeded) {
        expected << key;
        EXPECT_EQ(typeOf(first[key]), type) << key.toStdString();
    }
    EXPECT_EQ(keysOf(first), expected);
    EXPECT_EQ(first["old-version-number"].toString(), "2.27");
    EXPECT_EQ(first["new-version"].toString(), "ISDN TA KPX7710 V3.01");
    EXPECT_EQ(first["time-ms"].toInteger(), 21500);
    EXPECT_EQ(first["firmware-lines-sent"].toInt(), 20);
    EXPECT_FALSE(first["flash-erased"].toBool());
    const QJsonObject second = ports[1].toObject();
    // A failed port has the same keys as one that succeeded, so a reader of the JSON need not look
    // at the result before asking for a key.
    EXPECT_EQ(keysOf(second), expected);
    EXPECT_EQ(second["reason"].toString(), "no TA answered");
    EXPECT_EQ(second["hint"].toString(), "check the cable");
    // Null means that no transfer began, which differs from a transfer that began and sent 0
    // lines.
    EXPECT_TRUE(second["firmware-lines-sent"].isNull()) << "no transfer began";
    EXPECT_FALSE(second["flash-erased"].toBool());
    const QJsonObject third = ports[2].toObject();
    EXPECT_EQ(third["firmware-lines-sent"].toInt(), 7);
    EXPECT_TRUE(third["flash-erased"].toBool());
    // isNull() is false for an absent key, so these checks also prove that the keys are there.
    // What the TA never told is null and not an empty text.
    for (const char* key : {"model", "old-version", "old-version-number", "new-version", "new-version-number"})
        EXPECT_TRUE(second[key].isNull()) << key;

    // A write: each port's settings and its changes, before (null: not read) and after.
    PortReport written = port("COM3", Result::Succeeded);
    // An entry without a value was not read from the TA. It stays in the object as null, so "not
    // read" can be told from a setting that is empty.
    written.settings = SettingValues{{SettingId::Codec, QString("A-Law")}, {SettingId::Sad4, std::nullopt}};
    // Each change lists the setting, the value before and the value after. The second one has no
    // value before, which the JSON shows as null while the change itself is still listed.
    written.changes = {{SettingId::Codec, QString("u-Law"), "A-Law"}, {SettingId::Sad4, std::nullopt, "12"}};
    Report write = reportOf({written});
    write.command = "write";
    const QJsonObject writeRoot = QJsonDocument::fromJson(toJson(write, 0)).object();
    EXPECT_TRUE(writeRoot["firmware"].isNull());
    const QJsonObject entry = writeRoot["ports"][0].toObject();
    EXPECT_EQ(entry["settings"]["codec"].toString(), "A-Law");
    EXPECT_TRUE(entry["settings"]["sad4"].isNull());
    const QJsonArray changes = entry["changes"].toArray();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(keysOf(changes[0].toObject()), (QStringList{"after", "before", "name"}));
    EXPECT_EQ(changes[0]["name"].toString(), "codec");
    EXPECT_EQ(changes[0]["before"].toString(), "u-Law");
    EXPECT_EQ(changes[0]["after"].toString(), "A-Law");
    EXPECT_TRUE(changes[1]["before"].isNull());

    // An upgrade that kept its settings through the restart, one that had them written back,
    // and one whose write back failed after the restart changed them.
    const SettingValues held{{SettingId::CountryType, QString("Germany")}, {SettingId::Msn1, QString("555")}};
    // The MSN is an empty text here, a value the TA did give, and not a missing one; the restart
    // thus changed it from "555" to "".
    const SettingValues defaults{{SettingId::CountryType, QString("Euro ISDN")}, {SettingId::Msn1, QString("")}};
    PortReport kept = port("COM1", Result::Succeeded);
    kept.settingsBeforeUpgrade = kept.settingsAfterUpgrade = held;
    kept.settingsKept = true;
    PortReport restored = port("COM2", Result::Succeeded);
    // Three readings tell the story of this port: before the upgrade, after the restart and after
    // the write back. The first and the last agree, the middle one holds the defaults.
    restored.settingsBeforeUpgrade = restored.settingsRestored = held;
    restored.settingsAfterUpgrade = defaults;
    restored.settingsKept = false;
    // Nothing is set as restored, since the write back failed; the values before and after the
    // restart still tell the user what was lost.
    PortReport lost = port("COM3", Result::Failed, "the firmware was upgraded, but ...");
    lost.settingsBeforeUpgrade = held;
    lost.settingsAfterUpgrade = defaults;
    lost.settingsKept = false;
    const QJsonArray upgraded = QJsonDocument::fromJson(toJson(reportOf({kept, restored, lost}), 1)).object()["ports"].toArray();
    ASSERT_EQ(upgraded.size(), 3);
    EXPECT_TRUE(upgraded[0]["settings-kept"].toBool());
    EXPECT_EQ(upgraded[0]["settings-after-upgrade"]["country-type"].toString(), "Germany");
    EXPECT_TRUE(upgraded[0]["settings-restored"].isNull());
    EXPECT_TRUE(upgraded[0]["settings"].isNull()) << "what an upgrade read is in its own keys";
    EXPECT_FALSE(upgraded[1]["settings-kept"].toBool());
    // toBool() gives false for null as well, so the type check is what tells "compared and
    // changed" from "never compared".
    EXPECT_TRUE(upgraded[1]["settings-kept"].isBool());
    EXPECT_EQ(upgraded[1]["settings-before-upgrade"]["msn1"].toString(), "555");
    EXPECT_EQ(upgraded[1]["settings-after-upgrade"]["msn1"].toString(), "");
    EXPECT_EQ(upgraded[1]["settings-restored"]["country-type"].toString(), "Germany");
    EXPECT_TRUE(upgraded[2]["settings-kept"].isBool());
    EXPECT_TRUE(upgraded[2]["settings-restored"].isNull());

    // Refused input: the same header, the error and the status.
    const QJsonObject error = QJsonDocument::fromJson(errorJson("", "unknown option '--x'", 2)).object();
    // Input that is refused has no run to describe, so the keys for the start time, the firmware
    // and the ports are absent here and not null.
    EXPECT_EQ(keysOf(error), (QStringList{"command", "error", "exit-status", "format", "program", "program-version"}));
    // An empty command means that none was known when the input was refused, and follows the rule
    // that what is missing is null.
    EXPECT_TRUE(error["command"].isNull());
    EXPECT_EQ(error["exit-status"].toInt(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(errorJson("write", "x", 2)).object()["command"].toString(), "write");
}

TEST(CliReport, TimesCarryTheirOffset) {
    // An offset of zero is written out as "+00:00" and not shortened to "Z", so each time has the
    // same form.
    EXPECT_EQ(isoTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 0)).toStdString(),
              "2026-01-02T03:04:05+00:00");
    // The offset is -(18000 + 1800) = -19800 s, that is -05:30: the sign covers hours and minutes
    // together, and a half hour must not be lost.
    EXPECT_EQ(isoTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(5 * 3600 + 1800))).toStdString(),
              "2026-01-02T03:04:05-05:30");
}

// The table holds the rows and the notes; each failure is told once, below it, with what
// to try; the summary counts the results.
TEST(CliReport, TableFailuresAndSummary) {
    PortReport ok = port("COM1", Result::Succeeded);
    ok.oldVersion = "V2.27";
    ok.newVersion = "V2.27";
    // The note about the same version is asked for by this flag; the two equal texts above fill
    // the columns.
    ok.versionUnchanged = true;
    ok.timeMs = 21549;
    PortReport bad = port("/dev/ttyUSB7", Result::Failed, "no TA answered");
    // Replaces the device the helper made from the fourth character. With the device equal to the
    // port's name, the failure lines below give the name alone, without the device in brackets.
    bad.device = "/dev/ttyUSB7";
    bad.hint = "check the power";
    PortReport skipped = port("COM3", Result::Skipped, "the TA already reports V3.01");
    const Report r = reportOf({ok, bad, skipped});
    // Each column is as wide as its longest cell plus two blanks: "/dev/ttyUSB7" has 12
    // characters, so the next column starts 14 further on. A missing version is shown as "-", and
    // 21549 ms become 21.5 s. The failed port has its row but no note, as its reason belongs to
    // the failure lines.
    EXPECT_EQ(formatTable(r).toStdString(),
              "PORT          DEVICE        RESULT     OLD VERSION  NEW VERSION  TIME\n"
              "COM1          /dev/pts/1    succeeded  V2.27        V2.27        21.5 s\n"
              "/dev/ttyUSB7  /dev/ttyUSB7  failed     -            -            0.0 s\n"
              "COM3          /dev/pts/3    skipped    -            -            0.0 s\n"
              "COM1: note: the TA reports the same version as before the upgrade\n"
              "COM3: skipped: the TA already reports V3.01\n");
    // Reason and hint are separate lines, each with program and port in front, so either one makes
    // sense when read alone or found by a search.
    EXPECT_EQ(failureLines(r).toStdString(), "isdn-ta-cli: /dev/ttyUSB7: no TA answered\nisdn-ta-cli: /dev/ttyUSB7: check the power\n");
    EXPECT_EQ(summaryLine(r).toStdString(), "3 ports: 1 succeeded, 1 skipped, 1 failed\n");

    PortReport change = port("COM2", Result::Succeeded);
    change.changes = {{SettingId::Codec, QString("u-Law"), "A-Law"}, {SettingId::Msn1, std::nullopt, "555"}};
    Report dry = reportOf({change});
    dry.command = "write";
    dry.dryRun = true;
    const QString table = formatTable(dry);
    EXPECT_TRUE(table.contains("COM2: would change codec: 'u-Law' -> 'A-Law'\n")) << table.toStdString();
    EXPECT_TRUE(table.contains("COM2: would change msn1: '(not read)' -> '555'\n")) << table.toStdString();
    EXPECT_EQ(failureLines(dry), "");
    EXPECT_TRUE(summaryLine(dry).startsWith("dry run")) << summaryLine(dry).toStdString();

    // An upgrade's settings: kept through the restart, or each one the restart changed as
    // it was written back; nothing said when they were not compared.
    const SettingValues held{{SettingId::CountryType, QString("Germany")}, {SettingId::Codec, QString("u-Law")},
                             {SettingId::Msn1, QString("555")}};
    const SettingValues defaults{{SettingId::CountryType, QString("Euro ISDN")}, {SettingId::Codec, QString("u-Law")},
                                 {SettingId::Msn1, QString("")}};
    PortReport kept = port("COM1", Result::Succeeded);
    kept.settingsBeforeUpgrade = kept.settingsAfterUpgrade = held;
    kept.settingsKept = true;
    PortReport restored = port("COM2", Result::Succeeded);
    restored.settingsBeforeUpgrade = restored.settingsRestored = held;
    restored.settingsAfterUpgrade = defaults;
    restored.settingsKept = false;
    // The settings were read before the upgrade but settingsKept is left unset, which stands for
    // "not compared"; the table must not claim that they were kept or changed.
    PortReport compared = port("COM3", Result::Succeeded);
    compared.settingsBeforeUpgrade = held;
    const QString notes = formatTable(reportOf({kept, restored, compared}));
    // The arrow runs from what the restart left to what was written back. The codec is "u-Law" on
    // both sides and gets no line, so two of the three settings are named.
    EXPECT_TRUE(notes.endsWith("COM1: settings kept: after the restart the TA has those it had before\n"
                               "COM2: restored after the restart: country-type: 'Euro ISDN' -> 'Germany'\n"
                               "COM2: restored after the restart: msn1: '' -> '555'\n"))
        << notes.toStdString();
    // The colon matters: the port's row also begins with "COM3" but is followed by blanks, while a
    // note begins with "COM3:".
    EXPECT_FALSE(notes.contains("COM3:")) << notes.toStdString();
}

// An upgrade that succeeded and whose settings the restart changed, or that could not be
// compared, warns: on the terminal once, as a warning beside the failures and not as a
// note of the table; in the JSON as the port's reason, its result still "succeeded". A note
// stays a note, a failure a failure.
TEST(CliReport, AWarningIsToldOnceAndIsTheJsonReason) {
    const SettingValues held{{SettingId::CountryType, QString("Germany")}, {SettingId::Msn1, QString("555")}};
    const SettingValues defaults{{SettingId::CountryType, QString("Euro ISDN")}, {SettingId::Msn1, QString("")}};
    struct Case {
        const char* name;
        PortReport port;
        const char* warningLine;  // empty: none
        const char* tableNote;    // empty: none
        const char* failureLine;  // empty: none
        std::optional<bool> kept;
    };
    PortReport lost = port("COM1", Result::Succeeded, "after the restart the TA has other settings than before the upgrade: x");
    lost.warning = true;
    lost.settingsBeforeUpgrade = held;
    lost.settingsAfterUpgrade = defaults;
    lost.settingsKept = false;
    PortReport notCompared = port("COM2", Result::Succeeded, "the settings could not be compared: no TA answered");
    notCompared.warning = true;
    notCompared.settingsBeforeUpgrade = held;
    // This reason comes without the warning flag, and that alone makes it a note of the table
    // instead of a warning line.
    PortReport noted = port("COM3", Result::Succeeded, "its settings were not compared: none were read before");
    PortReport failed = port("COM4", Result::Failed, "no TA answered");
    failed.warning = true;  // only a success warns
    const Case cases[] = {
        {"lost", lost, "isdn-ta-cli: COM1 (/dev/pts/1): warning: after the restart the TA has other settings than before the upgrade: x\n",
         "", "", false},
        {"not_compared", notCompared, "isdn-ta-cli: COM2 (/dev/pts/2): warning: the settings could not be compared: no TA answered\n",
         "", "", std::nullopt},
        {"note", noted, "", "COM3: note: its settings were not compared: none were read before\n", "", std::nullopt},
        {"failure", failed, "", "", "isdn-ta-cli: COM4 (/dev/pts/4): no TA answered\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report r = reportOf({c.port});
        EXPECT_EQ(warningLines(r).toStdString(), c.warningLine);
        EXPECT_EQ(failureLines(r).toStdString(), c.failureLine);
        const QString table = formatTable(r);
        // Tests the first character, so an empty text means that no note is expected.
        if (*c.tableNote) {
            EXPECT_TRUE(table.contains(QString::fromUtf8(c.tableNote))) << table.toStdString();
        }
        // Counts the reason in the whole table: once where it is a note, not at all where the
        // warning or failure lines tell it, or the user would read it twice.
        EXPECT_EQ(table.count(c.port.reason), *c.tableNote ? 1 : 0) << table.toStdString();
        const QJsonObject entry = QJsonDocument::fromJson(toJson(r, 0)).object()["ports"][0].toObject();
        EXPECT_EQ(entry["reason"].toString(), c.port.reason);
        EXPECT_EQ(entry["result"].toString(), QString::fromLatin1(resultName(c.port.result)));
        EXPECT_EQ(entry["settings-kept"].isNull(), !c.kept.has_value());
        // Reading an empty optional is undefined, so the value is compared just where the case
        // expects one.
        if (c.kept) {
            EXPECT_EQ(entry["settings-kept"].toBool(), *c.kept);
        }
        EXPECT_EQ(entry["settings-after-upgrade"].isObject(), c.port.settingsAfterUpgrade.has_value());
    }
}

TEST(CliReport, ProgressLinesSayWhatThePortDoes) {
    struct Case {
        Progress progress;
        const char* line;
    };
    // The result is ignored until the port is done: the first three cases hold Failed and still
    // show their step. A total of 0 leaves out percentage and line count, so nothing is divided by
    // zero; 50 of 200 gives 25%.
    const Case cases[] = {
        {{"COM1", "probing", 0, 0, false, Result::Failed}, "COM1: probing"},
        {{"COM2", "upgrading", 50, 200, false, Result::Failed}, "COM2: 25% line 50/200 upgrading"},
        {{"COM3", "upgrading", 20, 20, false, Result::Failed}, "COM3: 100% line 20/20 upgrading"},
        // The end: the result alone, its reason is told once at the end of the run.
        {{"COM4", "upgrading", 20, 20, true, Result::Failed}, "COM4: failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressLine(c.progress).toStdString(), c.line);
}

TEST(CliReport, SlotsAsTableAndJson) {
    // An empty device becomes "-" in the table and null in the JSON. The reason is empty for a
    // slot that opens, which gives a plain "yes" and a null reason.
    const std::vector<SlotInfo> comSlots = {{"COM1", "/dev/ttyS0", false, "Permission denied"},
                                         {"COM2", "/tmp/ta", true, ""},
                                         {"COM3", "", false, "no device on this system"}};
    EXPECT_EQ(formatSlots(comSlots).toStdString(),
              "PORT  DEVICE      OPENS\n"
              "COM1  /dev/ttyS0  no: Permission denied\n"
              "COM2  /tmp/ta     yes\n"
              "COM3  -           no: no device on this system\n");
    const QJsonObject root = QJsonDocument::fromJson(slotsToJson(comSlots, QDateTime::currentDateTime())).object();
    EXPECT_EQ(root["format"].toInt(), 1);
    EXPECT_EQ(root["command"].toString(), "ports");
    // Listing the slots succeeds even though two of these three do not open; that is a finding and
    // not an error of the command.
    EXPECT_EQ(root["exit-status"].toInt(), 0);
    EXPECT_TRUE(root["started"].isString());
    const QJsonArray ports = root["ports"].toArray();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_TRUE(ports[1]["opens"].toBool());
    EXPECT_TRUE(ports[1]["reason"].isNull());
    EXPECT_EQ(ports[0]["reason"].toString(), "Permission denied");
    EXPECT_TRUE(ports[2]["device"].isNull());
}

TEST(CliReport, LogLinesEscapeControlBytes) {
    struct Case {
        QByteArray bytes;
        const char* text;
    };
    // The NUL case passes its length, as the text would otherwise end after "a". Bytes are escaped
    // one by one, so 0xff becomes "\xff" and is not decoded as text. A backslash is doubled, which
    // keeps a real carriage return apart from a backslash followed by "r".
    const Case cases[] = {
        {"ATI0\r", "ATI0\\r"},
        {"\r\nOK\r\n", "\\r\\nOK\\r\\n"},
        {QByteArray("a\0b", 3), "a\\x00b"},
        {"\x1a\x7f\xff\t", "\\x1a\\x7f\\xff\\t"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeBytes(c.bytes).toStdString(), c.text);
    // The text is passed already escaped and goes into the line unchanged; escaping it here again
    // would double its backslashes. The time is rounded to three decimals, 12.3456 to 12.346, and
    // the line brings its own line end.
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
    // When commands were refused one by one, the text names these and not the step in the command
    // member, so "AT&N0" and its "OK" do not show up in it.
    refused.refusedCommands = {"ATSPID0=0101", "AT&ZI0=1*2"};
    // A program text of whole sentences, its line break made a space.
    JobResult stalled = result(Reason::TransferFailed, "SEND3", "", "");
    // Whole sentences cannot take "at 'SEND3'" at their end, so the step goes in front. The
    // expected text is built from the same message, so rewording it does not break the test.
    stalled.why = i18n::Message{&i18n::ProgramTexts::TransferStalledErased, {"fw", "10", "545", "4000"}};
    struct Case {
        const char* name;
        JobResult result;
        QString text;
    };
    // The TA echoes what it is sent, so the echo is taken off before the answer is judged:
    // "ATUPG", then "BUSY" leaves BUSY, while the echo of "AT&W0&W1" alone counts as no answer. An
    // empty command leaves out the "at" part.
    const Case cases[] = {
        {"line_lost_in_the_transfer", result(Reason::LineLost, "SEND3", "", "the line hung up"),
         "line lost (the line hung up) at 'SEND3'"},
        // The system gave no cause: the report words it.
        {"line_lost_without_a_cause", result(Reason::LineLost, "", "", ""),
         "line lost (the line hung up or the device went away)"},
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
        {"stalled_transfer", stalled, "at 'SEND3': " + i18n::english(*stalled.why).replace('\r', ' ')},
        {"command_with_a_control_byte", result(Reason::ErrorAnswer, "AT\x01", "", ""),
         "the TA answered ERROR to 'AT\\x01'"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureText(c.result), c.text) << c.name;
}

// What a firmware file names and a TA reports: the S0 header's text, and the version
// number in a banner.
TEST(CliReport, VersionsOfFilesAndBanners) {
    // "ISDN TA KPX7710 V3.01" as an S0 record, as the sample firmware has it.
    EXPECT_EQ(headerText("S01800004953444E205441204B5058373731302056332E3031EA"), "ISDN TA KPX7710 V3.01");
    // The line end of a file's line is tolerated and does not count as part of the record.
    EXPECT_EQ(headerText("S01800004953444E205441204B5058373731302056332E3031EA\r\n"), "ISDN TA KPX7710 V3.01");
    // The count 06 covers two address bytes, three bytes of text and the checksum. 06 + 48 + 44 +
    // 52 is E4 in hex, and its complement 1B is the last byte.
    EXPECT_EQ(headerText("S00600004844521B"), "HDR");
    // The record with the control byte has a correct checksum (04 + 01 = 05, complement FA) and is
    // refused for its content. "S0030000FC" is well formed but holds no text, and the S3 record
    // carries data and is no header.
    for (const char* line : {"S01800004953444E205441204B5058373731302056332E3031EB",  // checksum off
                             "S0180000495344",                                          // cut
                             "S3250000000000DFBF5F7F5FBFDFFFDFBF5F7F5FBFDFFF9FBF1F7F9CBE10FE9CBE187E9CBE003C",
                             "S004000001FA",  // a control byte
                             "S0030000FC", "S0X600004844521B", ""})
        EXPECT_EQ(headerText(line), "") << line;

    struct Case {
        const char* text;
        const char* number;
    };
    // The "V" may be small or missing, and a number may have three parts. The digits of the model
    // name are not taken for a version, so "ISDN TA KPX7710" gives an empty text.
    const Case numbers[] = {
        {"ISDN TA KPX7710 V2.27", "2.27"}, {"ISDN TA KPX7710 v3.01.2", "3.01.2"}, {"V3.01", "3.01"},
        {"firmware 4.10 for KPX7710", "4.10"}, {"ISDN TA KPX7710", ""}, {"UNKNOW", ""}, {"", ""},
    };
    for (const Case& c : numbers) EXPECT_EQ(versionNumber(c.text), c.number) << c.text;

    struct Same {
        const char* banner;
        const char* file;
        bool same;
    };
    // Blanks at the ends, runs of blanks and upper or lower case make no difference. A file that
    // names just a number is compared by that number, one that names more has to match as a whole.
    // An empty text on either side never counts as the same, so an unknown version is not mistaken
    // for an installed one.
    const Same cases[] = {
        {"ISDN TA KPX7710 V3.01", "ISDN TA KPX7710 V3.01", true},
        {" ISDN TA  KPX7710 V3.01\r", "isdn ta kpx7710 v3.01", true},
        {"ISDN TA KPX7710 V3.01", "V3.01", true},
        {"ISDN TA KPX7710 V3.01", "3.01", true},
        {"ISDN TA KPX7710 V3.01", "V3.02", false},
        {"ISDN TA KPX7710 V2.27", "ISDN TA KPX7710 V3.01", false},
        // Another model's file of the same number is not the version this TA has.
        {"ISDN TA KPX7720 V3.01", "ISDN TA KPX7710 V3.01", false},
        {"ISDN TA KPX7710 V3.01", "", false},
        {"", "V3.01", false},
    };
    for (const Same& c : cases) EXPECT_EQ(sameVersion(c.banner, c.file), c.same) << c.banner << " / " << c.file;
}
