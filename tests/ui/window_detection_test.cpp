// What the window adds to the port scan: the scan it starts with (and the command line
// options AUTOOFF and TYPE= that change it), the COM PORT label and button that start one,
// the port box ComPort, the version panels, the gauge, the error box and the console memo.
// The scan's own behaviour (ports, timing, answers, results) is tested on the session in
// tests/core/detection_test.cpp.

#include "support/WindowFixture.h"
#include "support/SerialPrinters.h"

#include <string>

namespace {

constexpr qint64 ScanLimitMs = 40000;
const QString TaVersion = QStringLiteral("ISDN TA KPX7710 V2.27");  // the TA model's answer

class DetectionTest : public WindowFixture {
protected:

    bool scanEnded(int times = 1) const {
        return vp.statusTexts().count(slotText(*form, StatusMoment::SelectPortFile)) >= times;
    }

    void runScan(int times = 1) {
        runUntil([&] { return scanEnded(times); }, ScanLimitMs);
    }
};

// The window's own scan at its start: the startup text, then the session's, the error box
// on screen and the gauge back at zero.
TEST_F(DetectionTest, StartupScanWithoutAnyPortShowsTheErrorBox) {
    start();
    runUntil([&] { return !vp.boxes().empty(); }, 5000);

    EXPECT_EQ(vp.nowMs(), 900);
    QStringList expected{slotText(*form, StatusMoment::Startup)};
    for (int port = 1; port <= 8; ++port) expected << QStringLiteral("Detecting COM%1...").arg(port);
    expected << slotText(*form, StatusMoment::SelectPortFile);
    EXPECT_EQ(vp.statusTexts(), expected);
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, slotText(*form, BoxMessage::DetectError));
    EXPECT_EQ(form->Progress->MaxValue(), 8);
    EXPECT_EQ(form->Progress->Progress(), 0);
}

// A TA found at the start fills the port box, the OLD panel, the settings page and the
// console; a click then empties both panels at once and rescans, and the port box keeps
// the port opened last when the second scan finds nothing.
TEST_F(DetectionTest, TaFoundShowsItsPortVersionAndSettingsAndAClickRescans) {
    attachTa(3);
    start();
    runScan();

    EXPECT_EQ(form->ComPort->Text(), "COM3");
    EXPECT_EQ(form->Panel7->text(), TaVersion);
    EXPECT_EQ(form->CountryType->ItemIndex(), 6) << "the TA model's switch type";
    EXPECT_TRUE(form->Memo1->Lines().contains("P= 6:Euro ISDN")) << "the read-back's log stays";
    EXPECT_TRUE(vp.boxes().empty());

    vp.detach(3);
    form->Panel9->setText("new");
    form->Progress->setMaxValue(100);
    vp.dispatch([&] { form->Label1Click(); });
    EXPECT_EQ(form->Panel7->text(), "");
    EXPECT_EQ(form->Panel9->text(), "");
    EXPECT_EQ(form->Progress->MaxValue(), 8);
    EXPECT_EQ(vp.statusTexts().last(), slotText(*form, StatusMoment::Startup));

    runScan(2);
    EXPECT_TRUE(vp.boxes().empty()) << "a TA was found before";
    EXPECT_EQ(form->ComPort->Text(), "COM3");
}

// The OLD panel shows the line the session gives it.
struct PanelCase {
    const char* name;
    sim::TaOptions options;
    QString shown;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class OldPanelTest : public DetectionTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(OldPanelTest, ShowsTheAnswerOfTheProbedPort) {
    const PanelCase& c = GetParam();
    attachTa(1, c.options);
    start();
    runScan();
    EXPECT_EQ(form->Panel7->text(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Window, OldPanelTest,
    ::testing::Values(PanelCase{"Ta", {}, TaVersion},
                      PanelCase{"InsideItsUpgradeProcedure", taOptions([](sim::TaOptions& o) { o.inUpgrade = true; }),
                                QStringLiteral("UNKNOW")},
                      PanelCase{"Silent", taOptions([](sim::TaOptions& o) { o.silent = true; }), QStringLiteral("ERROR")}),
    [](const auto& info) { return std::string(info.param.name); });

// AUTOOFF: the window's scan probes nothing and ends on its first tick.
TEST_F(DetectionTest, AutoOffEndsTheStartupScanOnItsFirstTick) {
    attachTa(1);
    start({"AUTOOFF"});
    runUntil([&] { return !vp.boxes().empty(); }, 1000);

    EXPECT_EQ(vp.nowMs(), 100);
    EXPECT_EQ(vp.boxes()[0].text, slotText(*form, BoxMessage::DetectError));
    EXPECT_EQ(vp.statusTexts(),
              (QStringList{slotText(*form, StatusMoment::Startup), slotText(*form, StatusMoment::SelectPortFile)}));
    EXPECT_EQ(vp.openCount(1), 0);
}

// TYPE=N reaches the session as the mode the window's scan starts in: types 1 and 2 probe
// with ATI3, the others and no TYPE= with ATI0 (which mode probes how is the session's,
// tests/core/detection_test.cpp).
struct TypeCase {
    const char* name;
    QStringList args;
    const char* probe;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TypeOptionTest : public DetectionTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeOptionTest, SetsTheProbeOfTheStartupScan) {
    auto ta = attachTa(1);
    start(GetParam().args);
    runScan();

    EXPECT_TRUE(ta->received().startsWith("ATE1\r" + QByteArray(GetParam().probe) + "\r")) << ta->received().constData();
    EXPECT_EQ(form->Panel7->text(), TaVersion);
}

INSTANTIATE_TEST_SUITE_P(Window, TypeOptionTest,
                         ::testing::Values(TypeCase{"Type1", {"TYPE=1"}, "ATI3"}, TypeCase{"Type2", {"TYPE=2"}, "ATI3"},
                                           TypeCase{"Type3", {"TYPE=3"}, "ATI0"}, TypeCase{"Type4", {"TYPE=4"}, "ATI0"},
                                           TypeCase{"NoType", {}, "ATI0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the COM PORT label and the button next to it start a scan.
TEST_F(DetectionTest, LabelAndButtonStartAScan) {
    start({"AUTOOFF"});
    runScan();
    auto ta = attachTa(2);

    vp.dispatch([&] { form->Label1->OnClick(); });
    runScan(2);
    EXPECT_EQ(form->ComPort->Text(), "COM2");

    vp.dispatch([&] { form->SpeedButton1->OnClick(); });
    runScan(3);
    EXPECT_EQ(ta->received().count("ATE1\rATI0\r"), 2);
}

}  // namespace
