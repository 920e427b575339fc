// The window and the CLI judge a record alike: both check it with the settings table
// before a write, so the same records are taken and refused by TForm1::CheckSettingsToWrite
// and by cli::recordToWrite, each naming the same field in its own words.

#include "support/SettingsFixture.h"

#include "cli/SettingNames.h"
#include "core/Lists.h"

#include <functional>
#include <string>

namespace {

// Puts one settings record through two checks and expects the same verdict from both. Each case
// starts from the same valid record and alters it; the result is typed into the window's page and,
// separately, turned into the name and text pairs the CLI works from. A case without a CLI text
// expects both to take the record, with nothing cut short. A case with one expects both to refuse
// it, and compares only how each message begins.
struct FrontEndCase {
    const char* name;
    std::function<void(settings::SettingsRecord&)> change;
    const char* cliStart;     // the start of the CLI's refusal; null: taken
    const char* windowStart;  // the start of the window's box text (English)
};

// GoogleTest finds this by argument-dependent lookup and names the case in its output; without it
// a failure would show the struct as raw bytes.
void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << c.name; }

class FrontEndsAgreeTest : public SettingsFixture, public ::testing::WithParamInterface<FrontEndCase> {
protected:
    // The record on the page, every text whole.
    void showOnPage(const settings::SettingsRecord& s) {
        TForm1& f = *form;
        f.CountryType->setItemIndex(s.CountryType);
        f.CodeC->setItemIndex(s.CodeC);
        f.CallC->setItemIndex(s.CallC);
        // The ids are cast from a plain counter, so they must run from 0 to FieldCount - 1 without
        // gaps. Fields that aren't text are passed over: the three lists above are set by index.
        for (int i = 0; i < settings::FieldCount; ++i) {
            const settings::SettingField& field = settings::fieldOf(settings::FieldId(i));
            if (field.kind != settings::ValueKind::Text) continue;
            QLineEdit* box = f.SettingBox(field.id);
            ASSERT_NE(box, nullptr) << field.name;
            f.SetSettingText(box, field.text(s));
        }
    }

    // The record as values the CLI read from a TA: nothing is refused on the way in.
    static cli::SettingValues asRead(const settings::SettingsRecord& s) {
        cli::SettingValues values;
        // The CLI side carries a choice as its list text, not its index, so each index in the
        // record must lie inside its list.
        values.emplace_back(cli::SettingId::CountryType, design::CountryTypeItems().at(s.CountryType));
        values.emplace_back(cli::SettingId::Codec, design::CodeCItems().at(s.CodeC));
        values.emplace_back(cli::SettingId::CallType, design::CallCItems().at(s.CallC));
        for (int i = 0; i < settings::FieldCount; ++i) {
            const settings::SettingField& field = settings::fieldOf(settings::FieldId(i));
            if (field.kind == settings::ValueKind::Text) values.emplace_back(field.id, field.text(s));
        }
        return values;
    }
};

TEST_P(FrontEndsAgreeTest, TakeAndRefuseTheSameRecords) {
    const FrontEndCase& c = GetParam();
    settings::SettingsRecord record;
    // This base has to be acceptable by itself, so that a refusal can only come from the case's
    // change; the Empty case checks that.
    record.CountryType = 9;
    record.DialS = QStringLiteral("5");
    record.CodeC = 1;
    record.CallC = 0;
    // The Empty case holds no function, and calling an empty std::function throws.
    if (c.change) c.change(record);

    TForm1& f = startIdle();
    showOnPage(record);
    const std::optional<QString> window = f.CheckSettingsToWrite();
    const cli::WriteRecord cli = cli::recordToWrite(asRead(record), {});

    // The two results have opposite senses: the window returns a text when it refuses, the CLI a
    // record when it accepts. Hence the negation.
    EXPECT_EQ(window.has_value(), !cli.record.has_value()) << "the window and the CLI disagree";
    if (!c.cliStart) {
        EXPECT_FALSE(window) << window->toStdString();
        ASSERT_TRUE(cli.record) << cli.error.toStdString();
        EXPECT_EQ(cli.record->MSN, record.MSN);
        EXPECT_EQ(cli.record->SAD, record.SAD);
        for (int i = 0; i < settings::FieldCount; ++i) {
            const settings::SettingField& field = settings::fieldOf(settings::FieldId(i));
            if (field.kind != settings::ValueKind::Text) continue;
            // Read after the check, so a box that shortened a long value, such as the 40-digit
            // MSN, would show here.
            EXPECT_EQ(f.SettingBox(field.id)->text(), field.text(record)) << field.name << " is held whole";
        }
        return;
    }
    ASSERT_TRUE(window);
    // Decoded as UTF-8 because the EuroSign text holds a "€", which is several bytes in the
    // literal.
    EXPECT_TRUE(window->startsWith(QString::fromUtf8(c.windowStart))) << window->toStdString();
    EXPECT_TRUE(cli.error.startsWith(QString::fromUtf8(c.cliStart))) << cli.error.toStdString();
}

// The lengths sit on both sides of each limit. An MSN and its SAD share 71 characters: 35 + 36 is
// taken, 36 + 36 = 72 is refused. A SPID also holds 71, Dial Standby 72. Array indexes count from
// 0 while the CLI names count from 1, so MSN[3] is reported as msn4.
INSTANTIATE_TEST_SUITE_P(
    Settings, FrontEndsAgreeTest,
    ::testing::Values(
        FrontEndCase{"Empty", {}, nullptr, nullptr},
        FrontEndCase{"FortyDigitMsn", [](auto& s) { s.MSN[0] = QString(40, '4'); }, nullptr, nullptr},
        FrontEndCase{"PairFillsItsRoom", [](auto& s) { s.MSN[2] = QString(35, '1'); s.SAD[2] = QString(36, '2'); },
                     nullptr, nullptr},
        FrontEndCase{"SadAloneFillsItsRoom", [](auto& s) { s.SAD[1] = QString(71, '2'); }, nullptr, nullptr},
        FrontEndCase{"PairOneOverItsRoom", [](auto& s) { s.MSN[3] = QString(36, '1'); s.SAD[3] = QString(36, '2'); },
                     "msn4 and sad4: 72 characters", "POTS2 Calling party MSN/SAD: the value is too long"},
        FrontEndCase{"MsnAloneOverItsRoom", [](auto& s) { s.MSN[1] = QString(72, '1'); },
                     "msn2: 72 characters", "POTS2 MSN/SAD: the value is too long"},
        FrontEndCase{"SpidFillsItsRoom", [](auto& s) { s.SPID1 = QString(71, '1'); }, nullptr, nullptr},
        FrontEndCase{"SpidOverItsRoom", [](auto& s) { s.SPID2 = QString(72, '1'); },
                     "spid2: 72 characters", "SPID2: the value is too long"},
        FrontEndCase{"StandbyFillsItsRoom", [](auto& s) { s.DialS = QString(72, '9'); }, nullptr, nullptr},
        FrontEndCase{"StandbyOverItsRoom", [](auto& s) { s.DialS = QString(73, '9'); },
                     "dial-standby: 73 characters", "Dial Standby: the value is too long"},
        FrontEndCase{"LatinOneLetters", [](auto& s) { s.SPID1 = QString::fromUtf8("Øé 1"); s.SAD[0] = QString::fromUtf8("ñ"); },
                     nullptr, nullptr},
        FrontEndCase{"EuroSign", [](auto& s) { s.SAD[0] = QString::fromUtf8("1€"); },
                     "sad1: the character U+20ac", "POTS1 SAD: the character \"€\" (U+20AC)"},
        FrontEndCase{"ControlCode", [](auto& s) { s.MSN[2] = QStringLiteral("5\t5"); },
                     "msn3: the character U+0009", "POTS1 Calling party MSN: the character U+0009"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
