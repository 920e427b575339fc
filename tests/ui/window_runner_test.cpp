// What the window adds to an upgrade run (the run itself is tested on the session alone,
// tests/core/runner_test.cpp): the Upgrade button runs on the port box's COM with Edit1's
// file, the status panel, the NEW row, the gauge and the hidden script list's selection
// follow the run, a port box without a number starts nothing, and Cancel closes the window.

#include "support/UpgradeProbe.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

class RunnerWindowTest : public UpgradeFixture {
protected:
    void clickUpgrade() { form->UPGRADE->click(); }
};

// The button runs the upgrade on the port box's COM with Edit1's file. While it runs the
// status panel shows each status, the hidden script list selects the line being sent, the
// gauge counts the firmware lines; at the end the NEW row shows the new version.
TEST_F(RunnerWindowTest, UpgradeButtonRunsAndTheWindowFollowsTheRun) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    startIdle(writeFile("fw.s37", FirmwareText), {"DEBUG"});
    const qsizetype statusMark = vp.statusTexts().size();
    clickUpgrade();
    ASSERT_EQ(form->Session.job(), Job::UpgradeRun);

    // The script line selected when each command goes out.
    struct Seen {
        QByteArray command;
        int selected;
    };
    const std::vector<Seen> lines = {{"ATUPG\r", 0}, {"Y\r", 1}, {"S1-A", 2}, {"N\r", 3},
                                     {"AT\r", 4},    {"ATI0\r", 5}, {"ATH3\r", 6}, {"ATZ\r", 7}};
    for (const Seen& line : lines) {
        SCOPED_TRACE(line.command.toStdString());
        runUntil([&] { return ta->received().contains(line.command); }, 60000);
        ASSERT_EQ(form->ListBox3->ItemIndex(), line.selected);
        // The line selected is the one whose command went out.
        const QString item = form->ListBox3->Item(line.selected).section(QLatin1Char(';'), 0, 0);
        EXPECT_EQ(item, line.command == "S1-A" ? QStringLiteral("SEND3") : QString::fromLatin1(line.command.chopped(1)));
        if (line.command == "S1-A") {
            EXPECT_EQ(form->Panel14->text(), slotText(*form, StatusMoment::UpgradeOver)) << "the transfer has ended";
            EXPECT_EQ(form->Progress->MaxValue(), 2);
            EXPECT_EQ(form->Progress->Progress(), 2);
        }
        if (line.command == "Y\r") {
            EXPECT_EQ(form->Panel14->text(), slotText(*form, StatusMoment::Erasing));
        }
    }
    runUntil([&] { return form->Session.job() == Job::Idle; }, 60000);

    const QStringList expected{slotText(*form, StatusMoment::Erasing),     slotText(*form, StatusMoment::UpgradeWait),
                               "Loading ...1/3",                           "Loading ...2/3",
                               "Loading ...3/3",                           slotText(*form, StatusMoment::UpgradeOver),
                               slotText(*form, StatusMoment::UpgradeDone)};
    EXPECT_EQ(vp.statusTexts().mid(statusMark), expected);
    EXPECT_EQ(form->Panel14->text(), slotText(*form, StatusMoment::UpgradeDone));
    EXPECT_EQ(form->Panel9->text(), QString::fromLatin1(NewVersion));
    EXPECT_TRUE(vp.boxes().empty());
}

// Edit1 names the file: without one the status panel says so, the debug console is
// emptied and the TA hears nothing. The file is checked before the port box is read, so a
// box without a number adds no conversion error.
TEST_F(RunnerWindowTest, UpgradeButtonWithoutAFileInEdit1) {
    auto ta = attachScripted();
    for (const QString& path : {dir.filePath("absent.s37"), QString()})
    for (const QString& portBox : {QStringLiteral("COM3"), QString(), QStringLiteral("COMX")}) {
        SCOPED_TRACE(path.toStdString() + " with the port box '" + portBox.toStdString() + "'");
        startIdle(path, {"DEBUG"});
        form->ComPort->setText(portBox);
        const size_t boxes = vp.boxes().size();
        form->Memo1->Add(QStringLiteral("old console text"));
        ASSERT_FALSE(form->Memo1->Lines().isEmpty());
        clickUpgrade();
        EXPECT_EQ(form->Panel14->text(), slotText(*form, StatusMoment::FileNotFound));
        EXPECT_TRUE(form->Memo1->Lines().isEmpty());
        EXPECT_EQ(vp.boxes().size(), boxes);
        vp.advance(20000);
        EXPECT_EQ(vp.openCount(TaCom), 0);
        EXPECT_TRUE(ta->received().isEmpty());
    }
}

// The port comes from the port box's text: one without a number shows the conversion
// error and starts no run.
TEST_F(RunnerWindowTest, PortBoxWithoutANumberStartsNoRun) {
    attachScripted();
    struct Row {
        QString box, error;
    } rows[] = {{"COMX", "'X' is not a valid integer value"}, {"", "'' is not a valid integer value"},
                {"COM", "'' is not a valid integer value"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box.toStdString());
        startIdle(writeFile("fw.s37", FirmwareText));
        form->ComPort->setText(row.box);
        const size_t boxes = vp.boxes().size();
        clickUpgrade();
        ASSERT_EQ(vp.boxes().size(), boxes + 1);
        EXPECT_EQ(vp.boxes().back().text, row.error);
        EXPECT_EQ(form->Session.job(), Job::Idle);
        vp.advance(20000);
        EXPECT_EQ(vp.openCount(TaCom), 0);
        EXPECT_TRUE(vp.writes().empty());
    }
}

// Cancel closes the window, at once or after the session has told a TA found waiting
// inside its upgrade procedure "N". When "N" goes and how long the session waits around it
// is the session's, tested there (runner_test's Cancel tests): here, what the button does.
struct CancelButtonCase {
    const char* name;
    bool taWaiting;      // the start scan found the TA inside its upgrade procedure
    QByteArray told;     // what the TA hears after the click
    qint64 heldMs;       // how long the click holds the window
};

void PrintTo(const CancelButtonCase& c, std::ostream* os) { *os << c.name; }

class CancelButtonTest : public UpgradeFixture, public ::testing::WithParamInterface<CancelButtonCase> {};

TEST_P(CancelButtonTest, ClosesTheWindow) {
    const CancelButtonCase& c = GetParam();
    auto ta = attachTa(taOptions([&](sim::TaOptions& o) { o.inUpgrade = c.taWaiting; }));
    if (c.taWaiting) {
        start();
        runUntil([&] { return vp.statusTexts().contains(slotText(*form, StatusMoment::SelectPortFile)); }, 30000);
        ASSERT_EQ(form->Panel7->text(), "UNKNOW");
    } else {
        startIdle(QString());
    }
    form->show();
    const qsizetype received = ta->received().size();
    const qint64 click = vp.nowMs();

    form->Cancel->click();

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ta->received().mid(received), c.told);
    EXPECT_EQ(vp.nowMs() - click, c.heldMs);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

INSTANTIATE_TEST_SUITE_P(Runner, CancelButtonTest,
                         ::testing::Values(CancelButtonCase{"TaWaitingIsToldNo", true, "N\r", 2000},
                                           CancelButtonCase{"NoTaWaiting", false, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
