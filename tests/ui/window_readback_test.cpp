// What the window adds to the read-back (the queries, their pace and the parse rules are
// tested on the session alone, tests/core/readback_test.cpp): the TA SETTING page shows
// the values read, keeps the fields no answer set, selects no entry for a value without
// one, greys the SPID labels and the POTS setting by what was read, takes the page into
// CurSettings, selects each query in the hidden list, hides the wait notice at the
// call-type query, and leaves the later fields alone when a value does not convert.

#include "support/WindowFixture.h"
#include "support/ScriptedDevice.h"
#include "support/SerialPrinters.h"
#include "support/ReadBackReplies.h"

#include "model/Settings.h"

#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

using readback::Queries;
using readback::answer;
constexpr qint64 ScanLimitMs = 40000;
constexpr qint64 ReplyDelayMs = 10;


// A device with echo that answers the probe as a TA and each query with the given lines.
std::shared_ptr<ScriptedDevice> scriptedTa(const std::map<QByteArray, QByteArray>& answers = {}, bool answerAll = true) {
    auto device = std::make_shared<ScriptedDevice>();
    readback::answerAsTa(*device, answers, answerAll, ReplyDelayMs);
    return device;
}

class ReadBackPageTest : public WindowFixture {
protected:
    bool scanEnded() const { return vp.statusTexts().contains(slotText(*form, StatusMoment::SelectPortFile)); }
    void runToTheReadBack() {
        runUntil([&] { return form->Session.job() == Job::ReadBack; }, ScanLimitMs);
    }
};

TEST_F(ReadBackPageTest, CallTypeQueryHidesTheWaitNotice) {
    auto device = scriptedTa();
    vp.attach(1, device);
    start();
    runToTheReadBack();
    form->Button4->show();
    runUntil([&] { return device->lines().contains("ATCODEC?\r"); }, ScanLimitMs);
    EXPECT_FALSE(form->Button4->isHidden()) << "still shown before the call-type query";
    runUntil([&] { return device->lines().contains("AT&N?\r"); }, ScanLimitMs);
    vp.advance(5);
    EXPECT_TRUE(form->Button4->isHidden());
}

// The hidden query list selects the line whose query goes out.
TEST_F(ReadBackPageTest, HiddenQueryListSelectsTheQuerySent) {
    auto device = scriptedTa();
    vp.attach(1, device);
    start({"DEBUG"});
    for (qsizetype i = 0; i < Queries.size(); ++i) {
        SCOPED_TRACE(i);
        runUntil([&] { return device->lines().size() > 2 + i; }, ScanLimitMs);
        ASSERT_EQ(form->ListBox5->ItemIndex(), int(i));
        EXPECT_EQ(form->ListBox5->Item(int(i)).section(QLatin1Char(';'), 0, 0) + QLatin1Char('\r'),
                  QString::fromLatin1(Queries[i]));
    }
}

// A TA that answers nothing: the page keeps every field the user had, codec and call type
// aside (u-Law, 3.1K Audio), and CurSettings takes the page as it then stands.
TEST_F(ReadBackPageTest, FieldsNoAnswerSetKeepThePagesValues) {
    auto device = scriptedTa({}, false);
    vp.attach(1, device);
    start();
    runToTheReadBack();
    TForm1& f = *form;
    const int country = f.CountryType->ItemIndex();
    const int dialS = f.DialS->ItemIndex();
    const QString spid1 = f.SPID1->text();
    f.MSN2->setText("222");
    ASSERT_EQ(f.CodeC->ItemIndex(), 0);
    ASSERT_EQ(f.CallC->ItemIndex(), 0);

    runUntil([&] { return scanEnded(); }, ScanLimitMs);

    EXPECT_EQ(f.CodeC->ItemIndex(), 1) << "u-Law";
    EXPECT_EQ(f.CallC->ItemIndex(), 1) << "3.1K Audio";
    EXPECT_EQ(f.CountryType->ItemIndex(), country);
    EXPECT_EQ(f.DialS->ItemIndex(), dialS);
    EXPECT_EQ(f.SPID1->text(), spid1);
    EXPECT_EQ(f.MSN2->text(), "222");

    EXPECT_EQ(f.CurSettings.CodeC, 1);
    EXPECT_EQ(f.CurSettings.CallC, 1);
    EXPECT_EQ(f.CurSettings.DialS, dialS);
    EXPECT_EQ(f.CurSettings.MSN2, "222");
    EXPECT_TRUE(vp.boxes().empty());
}

TEST_F(ReadBackPageTest, ShowsTheTaModelsStoredSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim::TaSettings stored;
    stored.switchType = 12;
    stored.spid0 = "0101";
    stored.spid1 = "0202";
    stored.standbySeconds = 10;
    stored.muLaw = true;
    stored.audio31k = true;
    stored.msn = {sim::MsnPair{"111", "1"}, sim::MsnPair{"222", ""}, sim::MsnPair{"", "3"}, sim::MsnPair{"444", "4"}};
    const std::string stateFile = dir.filePath("ta.state").toStdString();
    ASSERT_TRUE(sim::saveSettings(stateFile, stored));

    attachTa(2, taOptions([&](sim::TaOptions& o) { o.stateFile = stateFile; }));
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);

    TForm1& f = *form;
    EXPECT_EQ(f.CountryType->ItemIndex(), 12);
    EXPECT_TRUE(f.Label6->isEnabled());
    EXPECT_EQ(f.SPID1->text(), "0101");
    EXPECT_EQ(f.SPID2->text(), "0202");
    EXPECT_EQ(f.DialS->ItemIndex(), 7);
    EXPECT_EQ(f.CodeC->ItemIndex(), 1);
    EXPECT_EQ(f.CallC->ItemIndex(), 1);
    EXPECT_EQ(f.MSN1->text(), "111");
    EXPECT_EQ(f.SAD1->text(), "1");
    EXPECT_EQ(f.MSN2->text(), "222");
    EXPECT_EQ(f.SAD2->text(), "");
    EXPECT_EQ(f.MSN3->text(), "");
    EXPECT_EQ(f.SAD3->text(), "3");
    EXPECT_EQ(f.MSN4->text(), "444");
    EXPECT_EQ(f.SAD4->text(), "4");
    EXPECT_EQ(f.CurSettings.MSN1, "111");
    EXPECT_EQ(f.CurSettings.SAD1, "1");
    EXPECT_EQ(f.CurSettings.MSN4, "444");
    EXPECT_EQ(f.CurSettings.DialS, 7);
    EXPECT_TRUE(f.SetPots->isEnabled());
}

// A switch type or standby time that names no entry of its box selects none.
TEST_F(ReadBackPageTest, ValueWithoutAnEntrySelectsNone) {
    vp.attach(1, scriptedTa({{"ATP?", "P=40"}, {"ATSTBY?", "STBY=11"}}));
    start();
    runToTheReadBack();
    form->CountryType->setItemIndex(3);
    form->DialS->setItemIndex(2);
    runUntil([&] { return scanEnded(); }, ScanLimitMs);
    EXPECT_EQ(form->CountryType->ItemIndex(), -1);
    EXPECT_EQ(form->DialS->ItemIndex(), -1);
}

TEST_F(ReadBackPageTest, Kpx7730DisablesPotsSetting) {
    attachTa(1, taOptions([](sim::TaOptions& o) { o.model = "KPX7730"; }));
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);
    EXPECT_FALSE(form->SetPots->isEnabled());
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
}

TEST_F(ReadBackPageTest, EuroIsdnGreysTheSpidLabels) {
    attachTa(1);  // the model's default switch type is Euro ISDN
    start();
    runUntil([&] { return scanEnded(); }, ScanLimitMs);
    EXPECT_EQ(form->CountryType->ItemIndex(), 6);
    EXPECT_FALSE(form->Label6->isEnabled());
    EXPECT_FALSE(form->Label7->isEnabled());
}

// A value that does not convert: the box, the fields before it on the page, the later
// ones and CurSettings untouched.
TEST_F(ReadBackPageTest, ValueThatDoesNotConvertLeavesTheLaterFieldsAlone) {
    vp.attach(1, scriptedTa({{"ATP?", "P=12 Japan"}, {"ATSTBY?", "STBY=abc"}, {"ATCODEC?", "CODEC=U_LAW"}}));
    start();
    runUntil([&] { return !vp.boxes().empty(); }, ScanLimitMs);

    EXPECT_EQ(vp.boxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, "'abc' is not a valid integer value");
    EXPECT_EQ(form->CountryType->ItemIndex(), 12);
    EXPECT_EQ(form->CodeC->ItemIndex(), 0) << "later answers are not applied";
    EXPECT_EQ(form->CurSettings.CodeC, 0) << "CurSettings is not taken";
    EXPECT_EQ(form->CurSettings.CallC, 0);
    vp.advance(10000);
    EXPECT_FALSE(scanEnded());
    EXPECT_EQ(vp.boxes().size(), 1u);
}

}  // namespace
