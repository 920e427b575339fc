// One job owns the port at a time: scans, read-backs, upgrade runs and settings writes that
// meet in the window, in virtual time. Each test is a sequence of clicks a user could make
// that once left a port open, killed another job or showed the result of a job that never
// ran; each checks what the user sees and what reached the TA.

#include "support/SettingsFixture.h"
#include "support/TaDevice.h"

#include "i18n/Texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr int TaCom = 3;
constexpr qint64 RunLimitMs = 120000;
constexpr int RunStartDelayMs = 500;
constexpr int SpanishListIndex = 1;  // the Language box's entries
constexpr int NorskListIndex = 4;

const QByteArray FirmwareText = "S1-A\r\nS1-B\r\nS9-END\r\n";
const QByteArray AtupgYesNo =
    "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n";

class SessionJobsTest : public SettingsFixture {
protected:
    // A scripted TA on COM3 that the scan finds and that answers every other command with
    // OK, unless a test gives it other replies.
    ScriptedDevice& attachDetectableTa() {
        ScriptedDevice& ta = attachScripted();
        ta.on("ATI0\r", "ATI0\r\r\nISDN TA KPX7710 V2.27\r\n\r\nOK\r\n", 10);
        return ta;
    }

    QString firmwareFile() {
        const QString path = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(FirmwareText) == FirmwareText.size());
        return path;
    }

    void clickUpgrade() { form->UPGRADE->click(); }
    void clickComPort() { vp.dispatch([&] { form->Label1Click(); }); }
    void clickSettingsOk() { form->Button3->click(); }

    // The scan has opened the TA's port and probed it; the answer is awaited.
    bool probeWaitsOnTheTaPort() const {
        return form->Session.job() == Job::Scan && form->Session.step() == Step::Open && vp.isPortOpen(TaCom) &&
               vp.written(TaCom).endsWith("ATI0\r");
    }

    bool statusSince(qsizetype mark, const QString& text) const { return vp.statusTexts().mid(mark).contains(text); }
    QString lastStatus() const { return vp.statusTexts().isEmpty() ? QString() : vp.statusTexts().back(); }
    size_t boxCount() const { return vp.boxes().size(); }

    QTemporaryDir dir;
};

// Two failed runs in a row keep the port for the debug console: the second run takes it
// over, what is typed in the console reaches the TA and its answer shows there. Then a
// write takes the port over without "Modem Error", and a scan finds the TA.
TEST_F(SessionJobsTest, FailedRunsKeepThePortForTheConsoleAndTheNextJobsTakeItOver) {
    ScriptedDevice& ta = attachDetectableTa();
    ta.on("AT\r", "AT\r\r\nOK\r\n", 10);
    start({QStringLiteral("AUTOOFF"), QStringLiteral("DEBUG")});
    vp.advance(500);
    form->ComPort->setText(QStringLiteral("COM3"));
    ASSERT_TRUE(form->Memo1->isVisibleTo(form.get()));
    form->Edit1->setText(firmwareFile());
    const size_t boxesBefore = boxCount();

    for (int run = 0; run < 2; ++run) {
        const qsizetype mark = vp.statusTexts().size();
        clickUpgrade();
        EXPECT_TRUE(vp.isPortOpen(TaCom)) << "run " << run;
        runUntil([&] { return statusSince(mark, slotText(*form, StatusMoment::UpgradeError)); }, RunLimitMs);
        EXPECT_TRUE(vp.isPortOpen(TaCom)) << "run " << run;
        EXPECT_EQ(form->Session.job(), Job::Idle);
    }
    EXPECT_EQ(vp.openCount(TaCom), 1) << "the second run used the port the first kept";

    form->Memo1->setFocus();
    QTest::keyClicks(form->Memo1, QStringLiteral("AT"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    vp.advance(1000);
    EXPECT_EQ(ta.lines().back(), "AT\r");
    EXPECT_TRUE(form->Memo1->Lines().contains(QStringLiteral("OK"))) << form->Memo1->toPlainText().toStdString();

    pressOkAndRun();
    EXPECT_EQ(boxCount(), boxesBefore) << "no \"Modem Error\"";
    EXPECT_EQ(ta.lines().back(), "AT&W0&W1\r");
    EXPECT_EQ(writeLines().size(), 12u);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(vp.openCount(TaCom), 1) << "the write took the kept port over";

    const qsizetype mark = vp.statusTexts().size();
    clickComPort();
    runUntil([&] { return statusSince(mark, slotText(*form, StatusMoment::SelectPortFile)); }, RunLimitMs);
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
    EXPECT_EQ(form->ComPort->Text(), "COM3");
    EXPECT_EQ(boxCount(), boxesBefore) << "no \"Modem detect error\"";
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

// A failed run's port goes with the window.
TEST_F(SessionJobsTest, ClosingTheWindowClosesThePortAFailedRunKept) {
    attachDetectableTa();
    startIdle();
    form->Edit1->setText(firmwareFile());
    const qsizetype mark = vp.statusTexts().size();
    clickUpgrade();
    runUntil([&] { return statusSince(mark, slotText(*form, StatusMoment::UpgradeError)); }, RunLimitMs);
    ASSERT_TRUE(vp.isPortOpen(TaCom));

    form.reset();
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

// Upgrade while the scan probes the TA's port: the run takes that port over (it is not
// opened twice), the scan's pending steps never act, and afterwards a scan works.
TEST_F(SessionJobsTest, UpgradeDuringAProbeTakesThePortOverAndTheScanNeverActs) {
    auto ta = attachTa(TaCom);
    start();
    form->Edit1->setText(QStringLiteral(SAMPLE_DIR "/fw-small.s37"));
    runUntil([&] { return probeWaitsOnTheTaPort(); }, 5000);
    const qsizetype mark = vp.statusTexts().size();
    const size_t boxesBefore = boxCount();

    clickUpgrade();
    EXPECT_EQ(form->Session.job(), Job::UpgradeRun);
    runUntil([&] { return form->Session.job() == Job::Idle; }, RunLimitMs);

    EXPECT_EQ(lastStatus(), slotText(*form, StatusMoment::UpgradeDone));
    EXPECT_FALSE(statusSince(mark, slotText(*form, StatusMoment::SelectPortFile))) << "the scan's end must not come";
    EXPECT_FALSE(statusSince(mark, slotText(*form, StatusMoment::UpgradeError)));
    EXPECT_EQ(boxCount(), boxesBefore);
    EXPECT_EQ(vp.openCount(TaCom), 1) << "the run uses the port the scan had open";
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(QString::fromStdString(ta->model().currentVersion()), "ISDN TA KPX7710 V3.01");

    const qsizetype scanMark = vp.statusTexts().size();
    clickComPort();
    runUntil([&] { return statusSince(scanMark, slotText(*form, StatusMoment::SelectPortFile)); }, RunLimitMs);
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V3.01");
    EXPECT_EQ(boxCount(), boxesBefore);
}

// Upgrade on a port without a TA, then settings OK on the TA's port while the run waits
// for its watchdog: the click gets the "Modem Error" box in the window's language (the
// port is busy) and changes nothing; the run fails and keeps its port, and the next
// settings OK takes over from it and writes everything to the TA's port.
TEST_F(SessionJobsTest, SettingsOkDuringARunShowsModemErrorAndWorksAfterIt) {
    ScriptedDevice& ta = attachDetectableTa();
    auto other = std::make_shared<ScriptedDevice>();
    other->setSilent(true);
    vp.attach(5, other);
    vp.setUserLanguageId(0x0c0a);  // Spanish
    startIdle();
    const QString modemError = QString::fromUtf8(i18n::textsFor(SpanishListIndex).status.MsgModemError);
    ASSERT_EQ(slotText(*form, BoxMessage::ModemError), modemError) << "the window speaks Spanish";
    form->Edit1->setText(firmwareFile());
    form->ComPort->setText(QStringLiteral("COM5"));
    const size_t boxesBefore = boxCount();
    const qsizetype mark = vp.statusTexts().size();

    clickUpgrade();
    vp.advance(2000);
    form->ComPort->setText(QStringLiteral("COM3"));
    clickSettingsOk();
    ASSERT_EQ(boxCount(), boxesBefore + 1);
    EXPECT_EQ(vp.boxes().back().kind, platform::BoxKind::Warning);
    EXPECT_EQ(vp.boxes().back().text, modemError);
    EXPECT_EQ(form->Session.job(), Job::UpgradeRun);
    EXPECT_FALSE(form->Button4->isVisibleTo(form.get())) << "no wait notice for a write that does not run";
    EXPECT_EQ(vp.openCount(TaCom), 0);

    runUntil([&] { return statusSince(mark, slotText(*form, StatusMoment::UpgradeError)); }, RunLimitMs);
    EXPECT_EQ(boxCount(), boxesBefore + 1);
    EXPECT_TRUE(vp.isPortOpen(5)) << "the failed run keeps its port";
    EXPECT_EQ(form->Session.job(), Job::Idle);
    EXPECT_TRUE(ta.lines().isEmpty()) << "nothing reached the TA during the run";

    pressOkAndRun();
    EXPECT_EQ(boxCount(), boxesBefore + 1);
    ASSERT_EQ(writeLines().size(), 12u);
    EXPECT_EQ(writeLines().back(), "AT&W0&W1\r");
    EXPECT_FALSE(form->Button4->isVisibleTo(form.get()));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(vp.isPortOpen(5)) << "the write let the run's port go";
}

// Settings OK while a probe waits for the TA's answer: the port is the scan's, so the
// click gets "Modem Error"; the scan goes on, finds the TA and reads its settings, and no
// upgrade status ever appears.
TEST_F(SessionJobsTest, SettingsOkDuringAProbeIsRefusedAndTheScanGoesOn) {
    auto ta = attachTa(TaCom);
    start();
    runUntil([&] { return probeWaitsOnTheTaPort(); }, 5000);
    const size_t boxesBefore = boxCount();

    clickSettingsOk();
    ASSERT_EQ(boxCount(), boxesBefore + 1);
    EXPECT_EQ(vp.boxes().back().kind, platform::BoxKind::Warning);
    EXPECT_EQ(vp.boxes().back().text, slotText(*form, BoxMessage::ModemError));

    runUntil([&] { return lastStatus() == slotText(*form, StatusMoment::SelectPortFile); }, RunLimitMs);
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
    EXPECT_FALSE(vp.statusTexts().contains(slotText(*form, StatusMoment::UpgradeError)));
    EXPECT_EQ(boxCount(), boxesBefore + 1);
    EXPECT_FALSE(ta->received().contains("ATP=")) << "nothing of a write was sent";
    EXPECT_TRUE(ta->received().contains("ATP?\r")) << "the read-back ran";
}

// Upgrade 300 ms before a probe's evaluation: the run starts 500 ms after the click and
// goes to its end; the probe is never evaluated.
TEST_F(SessionJobsTest, UpgradeJustBeforeAProbesEvaluationRunsToItsEnd) {
    auto ta = attachTa(TaCom);
    start();
    form->Edit1->setText(QStringLiteral(SAMPLE_DIR "/fw-small.s37"));
    // The first part of the probe's wait is over; the evaluation comes 800 ms later.
    runUntil([&] { return form->Session.step() == Step::ProbeWait && vp.isPortOpen(TaCom); }, 5000);
    vp.advance(500);  // the evaluation is due 300 ms from now
    ASSERT_EQ(form->Session.step(), Step::ProbeWait) << "not yet evaluated";
    const qint64 click = vp.nowMs();
    const qsizetype mark = vp.statusTexts().size();

    clickUpgrade();
    runUntil([&] { return ta->received().contains("ATUPG\r"); }, 5000);
    // Written at the run's start; the TA has it once its bytes have crossed the line.
    EXPECT_GE(vp.nowMs() - click, RunStartDelayMs);
    EXPECT_LE(vp.nowMs() - click, RunStartDelayMs + 2);
    runUntil([&] { return form->Session.job() == Job::Idle; }, RunLimitMs);

    EXPECT_EQ(lastStatus(), slotText(*form, StatusMoment::UpgradeDone));
    EXPECT_FALSE(statusSince(mark, slotText(*form, StatusMoment::UpgradeError)));
    EXPECT_EQ(form->Panel7->text(), "") << "the probe was never evaluated";
    EXPECT_TRUE(vp.boxes().empty());
}

// A run that stops after its file transfer and before ATI0 (the TA does not answer "AT"):
// the next job starts with the logging receive handler, so a write is confirmed by the
// TA's OK and a new run passes its upgrade gate.
TEST_F(SessionJobsTest, JobsAfterARunThatStoppedBeforeAti0HearTheTa) {
    ScriptedDevice& ta = attachDetectableTa();
    ta.on("ATUPG\r", AtupgYesNo, 10);
    ta.on("Y\r", "Y\r\r\nErasing flash ...\r\n", 10);
    ta.on("Y\r", "Erase done, send the file now\r\n", 1500);
    ta.on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n", 10);
    ta.on("N\r", "N\r\r\nRestarting ...\r\n", 10);
    ta.on("AT\r", QByteArray(), 0);  // silent to the bare AT
    startIdle();
    form->Edit1->setText(firmwareFile());
    const size_t boxesBefore = boxCount();

    const qsizetype mark = vp.statusTexts().size();
    clickUpgrade();
    runUntil([&] { return statusSince(mark, slotText(*form, StatusMoment::UpgradeError)); }, RunLimitMs);
    ASSERT_TRUE(ta.lines().contains("N\r")) << "the run got past its transfer";
    EXPECT_FALSE(ta.lines().contains("ATI0\r"));

    pressOkAndRun();
    EXPECT_EQ(boxCount(), boxesBefore) << "the write is confirmed, not abandoned";
    EXPECT_EQ(writeLines().size(), 12u);

    const qsizetype runMark = ta.lines().size();
    clickUpgrade();
    runUntil([&] { return ta.lines().mid(runMark).contains("Y\r"); }, RunLimitMs);
    EXPECT_EQ(boxCount(), boxesBefore) << "the upgrade gate saw the TA's answer";
}

// ---- a language chosen while a job runs

// What the status line shows when the Language box changes during a job, and what the job
// shows next (a status, or the box a write ends with), both as a language words them.
struct LanguageMidJobCase {
    const char* name;
    Job job;
    std::function<QString(const i18n::LanguageTexts&)> shown;
    std::function<QString(const i18n::LanguageTexts&)> next;
    bool nextIsBox;
};

void PrintTo(const LanguageMidJobCase& c, std::ostream* os) { *os << c.name; }

QString slotOf(const i18n::LanguageTexts& language, const char* i18n::StatusTable::*slot) {
    return QString::fromUtf8(language.status.*slot);
}

const LanguageMidJobCase LanguageMidJobCases[] = {
    {"Scan", Job::Scan,
     [](const i18n::LanguageTexts& l) { return slotOf(l, &i18n::StatusTable::MsgDetectCom) + QStringLiteral("2..."); },
     [](const i18n::LanguageTexts& l) { return slotOf(l, &i18n::StatusTable::MsgDetectCom) + QStringLiteral("3..."); },
     false},
    {"Upgrade", Job::UpgradeRun,
     [](const i18n::LanguageTexts& l) { return slotOf(l, &i18n::StatusTable::MsgErasing); },
     [](const i18n::LanguageTexts& l) { return slotOf(l, &i18n::StatusTable::MsgUpgradeWait); }, false},
    {"Write", Job::SettingsWrite,
     [](const i18n::LanguageTexts& l) { return slotOf(l, &i18n::StatusTable::MsgSelectPortFile); },
     [](const i18n::LanguageTexts& l) {
         return slotOf(l, &i18n::StatusTable::MsgModemError) + QStringLiteral("\rAT&ZO1=4*4");
     },
     true},
};

class LanguageDuringAJob : public SessionJobsTest, public ::testing::WithParamInterface<LanguageMidJobCase> {};

// The Language box during a scan, an upgrade and a write: the text on the status line
// stays as it was shown, and what the job shows next is in the language chosen.
TEST_P(LanguageDuringAJob, LeavesTheShownTextAndWordsTheNextInTheNewLanguage) {
    const LanguageMidJobCase& c = GetParam();
    const i18n::LanguageTexts& english = i18n::textsFor(i18n::EnglishIndex);
    const i18n::LanguageTexts& norsk = i18n::textsFor(NorskListIndex);
    ASSERT_NE(c.next(english), c.next(norsk)) << "the two languages must word it apart";

    switch (c.job) {
    case Job::Scan:
        start();  // no TA anywhere: the scan goes from port to port
        break;
    case Job::UpgradeRun:
        attachTa(TaCom);
        startIdle();
        form->Edit1->setText(QStringLiteral(SAMPLE_DIR "/fw-small.s37"));
        clickUpgrade();
        break;
    default: {
        ScriptedDevice& ta = attachScripted();
        ta.on("AT&ZO1=4*4\r", "\r\nERROR\r\n", ReplyDelayMs);
        startIdle();
        PageValues values;
        values.msn[3] = "4";
        values.sad[3] = "4";
        fillPage(values);
        clickSettingsOk();
        break;
    }
    }
    runUntil([&] { return form->Session.job() == c.job && form->Panel14->text() == c.shown(english); }, RunLimitMs);

    const qsizetype statusMark = vp.statusTexts().size();
    const size_t boxMark = boxCount();
    form->Language->setItemIndex(NorskListIndex);
    form->LanguageChange();
    ASSERT_EQ(form->Label1->text(), QString::fromUtf8(norsk.captions.Label1)) << "the window speaks Norwegian";
    EXPECT_EQ(form->Panel14->text(), c.shown(english)) << "the text shown stays";
    EXPECT_EQ(vp.statusTexts().size(), statusMark) << "a language change shows no status";
    EXPECT_EQ(form->Session.job(), c.job);

    if (c.nextIsBox) {
        runUntil([&] { return boxCount() > boxMark; }, RunLimitMs);
        EXPECT_EQ(vp.boxes()[boxMark].text, c.next(norsk));
        EXPECT_EQ(form->Panel14->text(), c.shown(english)) << "a write shows no status";
    } else {
        runUntil([&] { return vp.statusTexts().size() > statusMark; }, RunLimitMs);
        EXPECT_EQ(vp.statusTexts()[statusMark], c.next(norsk));
        // An upgrade's transfer shows all its lines in one hold: the line shows the last.
        EXPECT_EQ(form->Panel14->text(), vp.statusTexts().back());
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LanguageDuringAJob, ::testing::ValuesIn(LanguageMidJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
