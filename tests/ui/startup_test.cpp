// Start-up, the command line and the fixed window size, through the real window in
// virtual time.

#include "support/WindowFixture.h"

#include "core/Lists.h"
#include "i18n/Texts.h"
#include "support/ScriptedDevice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QResizeEvent>
#include <QTemporaryDir>

namespace {

const QString English_MsgStartup = QStringLiteral("Detecting MODEM ....");
const QString English_MsgDetectError =
    QStringLiteral("      Modem detect error\rClick [COM PORT] to detect again.");

class StartupTest : public WindowFixture {};

TEST_F(StartupTest, PlainStartShowsDetectingHidesInitRowAndPinsTheClientArea) {
    TForm1& w = start();
    EXPECT_EQ(w.Panel14->text(), English_MsgStartup);
    EXPECT_FALSE(w.Label2->isVisibleTo(&w));
    EXPECT_FALSE(w.Edit2->isVisibleTo(&w));
    // The progress row takes the INIT row's place.
    EXPECT_EQ(w.Progress->y(), 84);
    EXPECT_EQ(w.Label4->y(), 88);
    EXPECT_EQ(w.Progress->MaxValue(), 8);
    EXPECT_EQ(w.BaseWidth, 503);
    EXPECT_EQ(w.BaseHeight, 396);
    EXPECT_EQ(w.size(), QSize(503, 396));

    w.resize(800, 600);
    QResizeEvent event(QSize(800, 600), QSize(503, 396));
    QApplication::sendEvent(&w, &event);
    EXPECT_EQ(w.size(), QSize(503, 396));
}

// Nothing happens before the first tick: no port opened, no step taken, no text but the
// start-up's; the tick opens COM1 and says so.
TEST_F(StartupTest, ScanStartsWithTheFirstTickAbout100MsAfterStart) {
    auto device = std::make_shared<ScriptedDevice>();
    device->setSilent(true);
    vp.attach(1, device);
    TForm1& w = start();
    EXPECT_EQ(w.Session.job(), Job::Scan);
    vp.advance(99);
    EXPECT_EQ(w.Session.step(), Step::Start);
    EXPECT_EQ(vp.openCount(1), 0);
    EXPECT_EQ(vp.statusTexts(), QStringList{English_MsgStartup});
    vp.advance(1);
    EXPECT_EQ(w.Session.step(), Step::Open);
    EXPECT_EQ(vp.openCount(1), 1);
    ASSERT_EQ(vp.statusTexts().size(), 2);
    EXPECT_EQ(vp.statusTexts()[1], slotText(w, StatusMoment::DetectCom) + QStringLiteral("1..."));
}

// type: the TYPE= value in force afterwards, 1..4. Each shows in what the window does:
// types 1 and 2 keep the INIT file row and probe with "ATI3", types 3 and 4 probe with
// "ATI0"; with DEBUG, type 2, 3 and 4 show their script list, type 1 none.
struct OptionCase {
    const char* name;
    QStringList args;
    int type;
    int debugMode;
    bool scans;  // false: AUTOOFF, the start scan probes no port
    QString edit1;
    QString edit2;
};

class CommandLineTest : public WindowFixture, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(CommandLineTest, AppliesOptions) {
    const OptionCase& c = GetParam();
    auto device = std::make_shared<ScriptedDevice>();
    device->setSilent(true);
    vp.attach(1, device);
    TForm1& w = start(c.args);
    EXPECT_EQ(w.DebugMode, c.debugMode);
    EXPECT_EQ(w.Edit1->text(), c.edit1);
    EXPECT_EQ(w.Edit2->text(), c.edit2);
    EXPECT_TRUE(vp.boxes().empty());
    EXPECT_EQ(w.Edit2->isVisibleTo(&w), c.type <= 2) << "the INIT file row";

    // The start scan's probe of COM1, or none.
    vp.advance(1000);
    EXPECT_EQ(vp.written(1), c.scans ? QByteArray("ATE1\r") + (c.type <= 2 ? "ATI3\r" : "ATI0\r") : QByteArray());

    // The same arguments with DEBUG: the script list of the type.
    platform::VirtualPlatform local;
    TForm1 debug(local, c.args + QStringList{QStringLiteral("DEBUG")});
    platform::ListBox* const lists[] = {nullptr, debug.ListBox2, debug.ListBox3, debug.ListBox4};
    for (platform::ListBox* list : {debug.ListBox1, debug.ListBox2, debug.ListBox3, debug.ListBox4})
        EXPECT_EQ(list->isVisibleTo(&debug), list == lists[c.type - 1]) << list->objectName().toStdString();
}

const QString longValue = QString(95, QLatin1Char('x'));  // FILE= + 95 = 100 characters

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        OptionCase{"none", {}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"debugLower", {"debug"}, 3, 1, true, "", "load4in1.s37"},
        OptionCase{"debugMixed", {"Debug"}, 3, 1, true, "", "load4in1.s37"},
        OptionCase{"debugWithSuffixIsNotTheOption", {"DEBUG1"}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"fileLower", {"file=C:\\fw\\new.abs"}, 3, 0, true, "C:\\fw\\new.abs", "load4in1.s37"},
        OptionCase{"fileKeepsCaseSpacesAndEquals", {"FILE=My Dir/a=b.ABS"}, 3, 0, true, "My Dir/a=b.ABS",
                   "load4in1.s37"},
        OptionCase{"fileEmpty", {"FILE="}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"fileCutAt80", {"FILE=" + longValue}, 3, 0, true, QString(75, QLatin1Char('x')), "load4in1.s37"},
        OptionCase{"ifileCutAt80", {"IFILE=" + longValue}, 3, 0, true, "", QString(74, QLatin1Char('x'))},
        OptionCase{"lastFileWins", {"FILE=a.abs", "FILE=b.abs"}, 3, 0, true, "b.abs", "load4in1.s37"},
        OptionCase{"type1", {"TYPE=1"}, 1, 0, true, "", "load4in1.s37"},
        OptionCase{"type2", {"type=2"}, 2, 0, true, "", "load4in1.s37"},
        OptionCase{"type3IsDefault", {"TYPE=3"}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"type4", {"Type=4"}, 4, 0, true, "", "load4in1.s37"},
        OptionCase{"type0ChangesNothing", {"TYPE=0"}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"type5ChangesNothing", {"TYPE=5"}, 3, 0, true, "", "load4in1.s37"},
        OptionCase{"type4ThenType9", {"TYPE=4", "TYPE=9"}, 4, 0, true, "", "load4in1.s37"},
        OptionCase{"typeWithBlanksAndSign", {"TYPE= +2"}, 2, 0, true, "", "load4in1.s37"},
        OptionCase{"autooff", {"autooff"}, 3, 0, false, "", "load4in1.s37"},
        OptionCase{"unknownIgnored", {"/quiet", "X=1"}, 3, 0, true, "", "load4in1.s37"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The INIT file named in Edit2 at start, the design's "load4in1.s37" or IFILE='s, is the
// one the session sends, from the working directory. The Upgrade button always runs mode
// 2's script, which sends no INIT file; the run is put into mode 1 (TYPE=2), whose script
// sends it second, before its first step.
struct InitFileCase {
    const char* name;
    QStringList args;
    QByteArray sent;  // the INIT file's lines as the TA gets them
};

void PrintTo(const InitFileCase& c, std::ostream* os) { *os << c.name; }

const QByteArray DesignInitLines = "S0-LOAD4IN1S9-LOAD4IN1";
const QByteArray OtherInitLines = "S0-OTHERS9-OTHER";

class InitFileTest : public WindowFixture, public ::testing::WithParamInterface<InitFileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        write("load4in1.s37", "S0-LOAD4IN1\r\nS9-LOAD4IN1\r\n");
        write("other.s37", "S0-OTHER\r\nS9-OTHER\r\n");
        write("fw.s37", "S1-A\r\nS9-END\r\n");
    }
    void TearDown() override { QDir::setCurrent(before); }

    void write(const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QTemporaryDir dir;
    QString before;
};

TEST_P(InitFileTest, ReachesTheSessionFromTheStart) {
    const InitFileCase& c = GetParam();
    auto ta = std::make_shared<ScriptedDevice>();
    ta->on("AT**\r", "AT**\r\r\nLoader initiated\r\n", 10);
    vp.attach(3, ta);
    TForm1& w = start(QStringList{"AUTOOFF", "TYPE=2", "FILE=fw.s37"} + c.args);
    vp.advance(500);
    w.ComPort->setText(QStringLiteral("COM3"));

    // No button runs TYPE=2's script (the Upgrade button runs its own): the session is
    // given it, with the files the window's options set.
    w.Session.RunScript(3, design::ListBox2Items());
    ASSERT_EQ(w.Session.job(), Job::UpgradeRun);
    ASSERT_TRUE(vp.runUntil([&] { return ta->received().contains("S9-"); }, 30000))
        << "no INIT file sent; the TA got: " << ta->received().toStdString();
    vp.advance(100);
    EXPECT_EQ(ta->received(), "AT**\r" + c.sent);
    w.Session.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Options, InitFileTest,
    ::testing::Values(InitFileCase{"designDefault", {}, DesignInitLines},
                      InitFileCase{"ifileNamingTheDefault", {"IFILE=load4in1.s37"}, DesignInitLines},
                      InitFileCase{"ifileOther", {"IFILE=other.s37"}, OtherInitLines}),
    [](const ::testing::TestParamInfo<InitFileCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, InitRowStaysForTypes1And2) {
    for (const char* type : {"TYPE=1", "TYPE=2"}) {
        TForm1& w = start({type});
        EXPECT_TRUE(w.Label2->isVisibleTo(&w)) << type;
        EXPECT_TRUE(w.Edit2->isVisibleTo(&w)) << type;
        EXPECT_EQ(w.Progress->y(), 120) << type;
        EXPECT_EQ(w.Label4->y(), 126) << type;
    }
}

TEST_F(StartupTest, DebugShowsConsoleAndTheScriptOfTheMode) {
    struct Case {
        QStringList args;
        platform::ListBox* TForm1::*shown;
    };
    const Case cases[] = {{{"DEBUG"}, &TForm1::ListBox3},
                          {{"DEBUG", "TYPE=2"}, &TForm1::ListBox2},
                          {{"DEBUG", "TYPE=4"}, &TForm1::ListBox4},
                          {{"DEBUG", "TYPE=1"}, nullptr}};
    for (const Case& c : cases) {
        TForm1& w = start(c.args);
        EXPECT_TRUE(w.Memo1->isVisibleTo(&w)) << c.args.join(' ').toStdString();
        for (auto list : {&TForm1::ListBox1, &TForm1::ListBox2, &TForm1::ListBox3, &TForm1::ListBox4})
            EXPECT_EQ((w.*list)->isVisibleTo(&w), list == c.shown) << c.args.join(' ').toStdString();
    }
}

TEST_F(StartupTest, FailingTypeValueStopsStartupButKeepsTheWindowSize) {
    for (const QString& value : {QStringLiteral("x"), QString(), QStringLiteral("1x")}) {
        platform::VirtualPlatform local;
        TForm1 w(local, {"TYPE=" + value, "DEBUG"});
        ASSERT_EQ(local.boxes().size(), 1u) << value.toStdString();
        EXPECT_EQ(local.boxes()[0].kind, platform::BoxKind::Error);
        EXPECT_EQ(local.boxes()[0].text, QStringLiteral("'%1' is not a valid integer value").arg(value));
        // The arguments after it and the later start-up steps did not run.
        EXPECT_EQ(w.DebugMode, 0);
        EXPECT_TRUE(w.Panel14->text().isEmpty());
        EXPECT_EQ(w.BaseWidth, 503);
        EXPECT_EQ(w.BaseHeight, 396);
        w.resize(700, 500);
        QResizeEvent event(QSize(700, 500), QSize(503, 396));
        QApplication::sendEvent(&w, &event);
        EXPECT_EQ(w.size(), QSize(503, 396));
        // The port scan still starts.
        EXPECT_EQ(w.Session.job(), Job::Scan);
        local.advance(100);
        ASSERT_FALSE(local.statusTexts().isEmpty());
        EXPECT_EQ(local.statusTexts().first(), slotText(w, StatusMoment::DetectCom) + QStringLiteral("1..."));
    }
}

// A start-up that stops at a bad TYPE= value has not applied the language yet; the status
// texts of the start-up language are there all the same, so the scan that follows shows
// whole texts and ends with a whole error box, in the user's language.
TEST_F(StartupTest, FailingTypeValueStillScansWithTheStartupLanguagesTexts) {
    struct Case {
        const char* name;
        quint16 languageId;
        unsigned code;
        int chineseVariant;
    };
    const Case cases[] = {{"English", 0x0409, i18n::LangEnglish, 0},
                          {"Spanish", 0x0C0A, i18n::LangSpanish, 0},
                          {"ChineseTaiwan", 0x0404, i18n::LangChinese, i18n::VariantTaiwan},
                          {"Dutch", 0x0413, i18n::LangDutch, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualPlatform local;
        local.setUserLanguageId(c.languageId);
        const i18n::LanguageTexts* texts = i18n::findTexts(c.code, c.chineseVariant);
        ASSERT_NE(texts, nullptr);
        const QString detectCom = QString::fromUtf8(texts->status.MsgDetectCom);
        const QString detectError = QString::fromUtf8(texts->status.MsgDetectError);

        TForm1 w(local, {"TYPE=x"});
        ASSERT_EQ(local.boxes().size(), 1u);
        // The conversion error is worded in the start-up language too.
        EXPECT_EQ(local.boxes()[0].text, i18n::words(*texts, &i18n::ProgramTexts::NotAnInteger, {QStringLiteral("x")}));
        ASSERT_TRUE(local.runUntil([&] { return local.boxes().size() >= 2; }, 30000));

        EXPECT_EQ(local.boxes()[1].kind, platform::BoxKind::Error);
        EXPECT_EQ(local.boxes()[1].text, detectError);
        const QStringList& shown = local.statusTexts();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& text : shown) EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(shown.first(), detectCom + QStringLiteral("1..."));
        EXPECT_TRUE(shown.contains(detectCom + QStringLiteral("8...")));
        EXPECT_EQ(shown.last(), QString::fromUtf8(texts->status.MsgSelectPortFile));
    }
}

TEST_F(StartupTest, AutooffWithDebugShowsConsoleProbesNothingAndReportsAtFirstTick) {
    auto ta = attachTa(1);
    TForm1& w = start({"AUTOOFF", "DEBUG"});
    EXPECT_TRUE(w.Memo1->isVisibleTo(&w));
    vp.advance(99);
    EXPECT_TRUE(vp.boxes().empty());
    vp.advance(1);
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].text, English_MsgDetectError);
    EXPECT_EQ(vp.openCount(1), 0);
    // The scan is over: nothing follows.
    EXPECT_EQ(w.Session.job(), Job::Idle);
    EXPECT_EQ(w.Session.step(), Step::ScanOver);
    vp.advance(10000);
    EXPECT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.openCount(1), 0);
}

TEST_F(StartupTest, ClosingDuringAScanClosesThePort) {
    sim::TaOptions silent;
    silent.silent = true;
    auto ta = attachTa(1, silent);
    start();
    vp.advance(150);
    ASSERT_TRUE(vp.isPortOpen(1));
    form.reset();
    EXPECT_FALSE(vp.isPortOpen(1));
}

}  // namespace
