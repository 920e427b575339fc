// Setting names and values: the page's checks, --set and --from, the read-back as text,
// and the record a write sends.

#include "cli/SettingNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace cli;

namespace {

// A read-back as the simulator's factory settings give it.
settings::ReadBack factoryReadBack() {
    settings::ReadBack r;
    r.CountryType = 6;
    r.SPID1 = QString();
    r.SPID2 = QString();
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        r.MSN[i] = QString();
        r.SAD[i] = QString();
    }
    r.DialS = 0;
    r.CodeC = 0;
    r.CallC = 0;
    return r;
}

}  // namespace

TEST(CliSettings, EveryNameIsFoundAgainAndUnknownNamesAreNot) {
    for (int i = 0; i < SettingCount; ++i) {
        const SettingId id = SettingId(i);
        EXPECT_EQ(settingByName(QLatin1String(settingName(id))), id);
    }
    for (const char* name : {"COUNTRY-TYPE", "msn5", "sad0", "country", ""}) EXPECT_FALSE(settingByName(QString::fromUtf8(name))) << name;
}

TEST(CliSettings, ValuesThePageTakesAndRefuses) {
    struct Case {
        SettingId id;
        QString value;
        bool taken;
        const char* canonical;  // the written-back text of a value taken
    };
    const Case cases[] = {
        {SettingId::CountryType, "Germany", true, "Germany"},
        {SettingId::CountryType, "germany", true, "Germany"},
        {SettingId::CountryType, "9", true, "Germany"},
        {SettingId::CountryType, "0", true, "Australia"},
        {SettingId::CountryType, "27", true, "USA(NTI/DMS)"},
        {SettingId::CountryType, "28", false, ""},
        {SettingId::CountryType, "-1", false, ""},
        {SettingId::CountryType, "+9", false, ""},
        {SettingId::CountryType, "Atlantis", false, ""},
        {SettingId::Codec, "u-law", true, "u-Law"},
        {SettingId::Codec, "A-Law", true, "A-Law"},
        {SettingId::Codec, "mu-Law", false, ""},
        {SettingId::CallType, "3.1k audio", true, "3.1K Audio"},
        {SettingId::CallType, "Data", false, ""},
        {SettingId::Spid1, QString(71, 'x'), true, nullptr},
        {SettingId::Spid2, QString(72, 'x'), false, ""},
        {SettingId::DialStandby, "7", true, "7"},
        {SettingId::DialStandby, QString(72, '9'), true, nullptr},
        {SettingId::DialStandby, QString(73, '9'), false, ""},
        // An MSN or a SAD alone may take its pair's whole room; the two together are
        // checked when the record is known.
        {SettingId::Msn1, QString(40, '5'), true, nullptr},
        {SettingId::Msn1, QString(71, '5'), true, nullptr},
        {SettingId::Msn4, QString(72, '5'), false, ""},
        {SettingId::Sad2, QString(71, '1'), true, nullptr},
        {SettingId::Sad3, QString(72, '1'), false, ""},
        {SettingId::Msn2, "", true, ""},
        {SettingId::Spid1, "12 34", true, "12 34"},
        {SettingId::Spid1, "12\r34", false, ""},
        {SettingId::Msn1, QString::fromUtf8("55\u20ac5"), false, ""},
    };
    for (const Case& c : cases) {
        const QString error = checkValue(c.id, c.value);
        EXPECT_EQ(error.isEmpty(), c.taken) << settingName(c.id) << "=" << c.value.toStdString() << ": " << error.toStdString();
        if (!c.taken) {
            EXPECT_TRUE(error.startsWith(QLatin1String(settingName(c.id)) + ": ")) << error.toStdString();
        }
        if (c.taken && c.canonical) {
            EXPECT_EQ(canonicalValue(c.id, c.value).toStdString(), c.canonical);
        }
    }
}

TEST(CliSettings, AssignmentsAndFromTextFillTheChanges) {
    SettingChanges changes;
    EXPECT_EQ(parseAssignment("codec=u-law", changes), "");
    EXPECT_EQ(parseAssignment("spid1= 0123 ", changes), "");  // blanks of a value are kept
    EXPECT_EQ(changes[SettingId::Codec], "u-Law");
    EXPECT_EQ(changes[SettingId::Spid1], " 0123 ");

    const QString text = "# COM1 (/dev/pts/3): ISDN TA KPX7710 V2.27\r\n"
                         "country-type=Germany\r\n"
                         "\n"
                         "   # a comment\n"
                         "msn1=5551234\n"
                         "sad1=12=3\n"
                         "# spid2: not read\n";
    EXPECT_EQ(parseSettingsText(text, changes), "");
    EXPECT_EQ(changes[SettingId::CountryType], "Germany");
    EXPECT_EQ(changes[SettingId::Msn1], "5551234");
    EXPECT_EQ(changes[SettingId::Sad1], "12=3");  // a value runs to the end of its line
    EXPECT_EQ(changes.size(), 5u);

    struct Bad {
        QString text;
        const char* error;
    };
    const Bad bad[] = {
        {"codec", "line 1: 'codec' is not NAME=VALUE"},
        {"ok=1", "line 1: unknown setting 'ok'"},
        {"msn1=1\nmsn1=2\n", "line 2: msn1 is given twice"},
        {"codec=A-Law\ncall-type=Fax\n", "line 2: call-type: 'Fax' is not an entry of the list"},
    };
    for (const Bad& b : bad) {
        SettingChanges untouched = changes;
        const QString error = parseSettingsText(b.text, untouched);
        EXPECT_TRUE(error.startsWith(QLatin1String(b.error))) << error.toStdString();
        EXPECT_EQ(untouched, changes) << "a refused text changes nothing: " << b.text.toStdString();
    }
}

TEST(CliSettings, ReadOutputIsWhatFromTakesBack) {
    settings::ReadBack r = factoryReadBack();
    r.CountryType = 9;
    r.SPID1 = "0123456789";
    r.MSN[0] = "5551234";
    r.SAD[0] = "12";
    r.DialS = 4;
    r.CodeC = 1;
    r.CallC = 1;
    r.SAD[3] = std::nullopt;  // not given by the TA
    const QString text = formatSettings("COM1", valuesFromReadBack(r));
    EXPECT_EQ(text,
              "# COM1\n"
              "country-type=Germany\n"
              "spid1=0123456789\n"
              "spid2=\n"
              "dial-standby=7\n"
              "codec=u-Law\n"
              "call-type=3.1K Audio\n"
              "msn1=5551234\n"
              "sad1=12\n"
              "msn2=\n"
              "sad2=\n"
              "msn3=\n"
              "sad3=\n"
              "msn4=\n"
              "# sad4: not read\n");
    SettingChanges back;
    ASSERT_EQ(parseSettingsText(text, back), "");
    EXPECT_EQ(back.size(), 13u);
    EXPECT_EQ(back[SettingId::CallType], "3.1K Audio");
    EXPECT_EQ(back[SettingId::DialStandby], "7");
}

TEST(CliSettings, TheWriteRecordIsTheReadValuesChanged) {
    SettingChanges changes;
    ASSERT_EQ(parseAssignment("country-type=Spain", changes), "");
    ASSERT_EQ(parseAssignment("msn3=777", changes), "");
    ASSERT_EQ(parseAssignment("call-type=3.1K Audio", changes), "");
    const WriteRecord written = recordToWrite(valuesFromReadBack(factoryReadBack()), changes);
    ASSERT_TRUE(written.record) << written.error.toStdString();
    const settings::SettingsRecord& s = *written.record;
    EXPECT_EQ(s.CountryType, 18);
    EXPECT_EQ(s.DialS, "3");
    EXPECT_EQ(s.CodeC, 0);
    EXPECT_EQ(s.CallC, 1);
    EXPECT_EQ(s.MSN[2], "777");
    EXPECT_EQ(s.MSN[0], "");
}

TEST(CliSettings, AWriteThatCannotBeSentWholeIsRefusedNamingTheField) {
    struct Case {
        std::function<void(settings::ReadBack&)> read;
        std::vector<QString> sets;
        const char* error;
    };
    const Case cases[] = {
        // A field the TA did not give and that is not set.
        {[](settings::ReadBack& r) { r.CountryType = -1; }, {}, "country-type: the TA did not give it"},
        {[](settings::ReadBack& r) { r.SAD[1] = std::nullopt; }, {}, "sad2: the TA did not give it"},
        // A standby the TA gave that names no entry needs a value.
        {[](settings::ReadBack& r) { r.DialS = -1; }, {}, "dial-standby: the TA did not give it"},
        // A value the TA gave that the page would not take.
        {[](settings::ReadBack& r) { r.SPID1 = QString(80, '1'); }, {}, "spid1: 80 characters, the field takes at most 71"},
        {[](settings::ReadBack& r) { r.SAD[2] = "1\t"; }, {}, "sad3: the character U+0009 cannot be sent"},
    };
    for (const Case& c : cases) {
        settings::ReadBack r = factoryReadBack();
        c.read(r);
        SettingChanges changes;
        for (const QString& set : c.sets) ASSERT_EQ(parseAssignment(set, changes), "");
        const WriteRecord written = recordToWrite(valuesFromReadBack(r), changes);
        EXPECT_TRUE(written.error.startsWith(QLatin1String(c.error))) << written.error.toStdString();
        EXPECT_EQ(written.record.has_value(), written.error.isEmpty());
    }
}

// A TA that holds a 40-digit MSN (its SAD empty) takes a write of another field with the
// MSN sent back whole.
TEST(CliSettings, AFortyDigitMsnReadFromTheTaIsWrittenBackWhole) {
    settings::ReadBack r = factoryReadBack();
    r.CodeC = 1;
    r.MSN[0] = QString(40, '4');
    r.SAD[0] = QString();
    SettingChanges changes;
    ASSERT_EQ(parseAssignment("codec=A-Law", changes), "");

    const WriteRecord written = recordToWrite(valuesFromReadBack(r), changes);

    ASSERT_TRUE(written.record) << written.error.toStdString();
    EXPECT_EQ(written.record->MSN[0], QString(40, '4'));
    EXPECT_EQ(written.record->SAD[0], QString());
    EXPECT_EQ(written.record->CodeC, 0);
    EXPECT_EQ(settings::completeSetCommand("AT&ZI0=", *written.record).command, "AT&ZI0=" + QByteArray(40, '4') + "*");
}

// An MSN and its SAD share their command's 71 characters, however they split them, whether
// the values were read or set.
TEST(CliSettings, AnMsnAndItsSadShareOneCommandsRoom) {
    struct Case {
        int msn, sad;
        bool fromTa;        // read from the TA, else given with --set
        const char* error;  // the start of the refusal; null: taken
    };
    const Case cases[] = {
        {71, 0, true, nullptr},
        {0, 71, false, nullptr},
        {35, 36, false, nullptr},
        {50, 21, true, nullptr},
        {36, 36, false, "msn2 and sad2: 72 characters together, they take at most 71 together"},
        {40, 32, true, "msn2 and sad2: 72 characters together"},
        {72, 0, true, "msn2: 72 characters, msn2 and sad2 take at most 71 together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msn) + "+" + std::to_string(c.sad));
        settings::ReadBack r = factoryReadBack();
        SettingChanges changes;
        const QString msn(c.msn, '2'), sad(c.sad, '3');
        if (c.fromTa) {
            r.MSN[1] = msn;
            r.SAD[1] = sad;
        } else {
            ASSERT_EQ(parseAssignment("msn2=" + msn, changes), "");
            ASSERT_EQ(parseAssignment("sad2=" + sad, changes), "");
        }
        const WriteRecord written = recordToWrite(valuesFromReadBack(r), changes);
        if (!c.error) {
            ASSERT_TRUE(written.record) << written.error.toStdString();
            EXPECT_EQ(written.record->MSN[1], msn);
            EXPECT_EQ(written.record->SAD[1], sad);
        } else {
            EXPECT_FALSE(written.record);
            EXPECT_TRUE(written.error.startsWith(QLatin1String(c.error))) << written.error.toStdString();
        }
    }
}

namespace {

// A write whose every field differs from the others, and the read-back of a TA that took
// it: the standby typed as seconds comes back as its entry, the codec and call type as
// the entries their commands carried.
settings::SettingsRecord writtenRecord() {
    settings::SettingsRecord s;
    s.CountryType = 6;
    s.SPID1 = "0101";
    s.SPID2 = "0202";
    s.DialS = "5";
    s.CodeC = 1;
    s.CallC = 1;
    s.MSN = {QString("111"), QString("222"), QString("333"), QString("444")};
    s.SAD = {QString("1"), QString("2"), QString("3"), QString("4")};
    return s;
}

settings::ReadBack readBackOfWritten() {
    settings::ReadBack r;
    r.CountryType = 6;
    r.SPID1 = "0101";
    r.SPID2 = "0202";
    r.DialS = 2;
    r.CodeC = 1;
    r.CallC = 1;
    r.MSN = {QString("111"), QString("222"), QString("333"), QString("444")};
    r.SAD = {QString("1"), QString("2"), QString("3"), QString("4")};
    return r;
}

}  // namespace

// After a write the CLI reads the TA back and names each field that did not come back as
// sent: each field alone, on either side, and the two sides held in their own forms.
TEST(CliSettings, AReadBackIsComparedWithTheWriteFieldByField) {
    struct Case {
        const char* name;
        std::function<void(settings::SettingsRecord&)> sent;  // null: writtenRecord() as it is
        std::function<void(settings::ReadBack&)> read;        // null: the read-back that agrees
        QStringList lines;                                    // none: they agree
    };
    using R = settings::ReadBack;
    using S = settings::SettingsRecord;
    const Case cases[] = {
        {"Agree", {}, {}, {}},
        // The record's forms that the TA answers in another.
        {"StandbyWithALeadingZero", [](S& s) { s.DialS = "05"; }, {}, {}},
        {"CodecNumberOfNoEntryGoesAsALaw", [](S& s) { s.CodeC = 2; }, [](R& r) { r.CodeC = 0; }, {}},
        {"CallTypeNumberOfNoEntryGoesAsSpeech", [](S& s) { s.CallC = -1; }, [](R& r) { r.CallC = 0; }, {}},
        // One field read back otherwise, each in turn.
        {"CountryType", {}, [](R& r) { r.CountryType = 9; }, {"country-type: sent 'Euro ISDN', read 'Germany'"}},
        {"CountryTypeOfNoEntry", {}, [](R& r) { r.CountryType = -1; }, {"country-type: sent 'Euro ISDN', read '(nothing)'"}},
        {"Spid1", {}, [](R& r) { r.SPID1 = ""; }, {"spid1: sent '0101', read ''"}},
        {"Spid2NotRead", {}, [](R& r) { r.SPID2.reset(); }, {"spid2: sent '0202', read '(nothing)'"}},
        {"Standby", {}, [](R& r) { r.DialS = 0; }, {"dial-standby: sent '5', read '3'"}},
        {"Codec", {}, [](R& r) { r.CodeC = 0; }, {"codec: sent 'u-Law', read 'A-Law'"}},
        {"CallType", {}, [](R& r) { r.CallC = 0; }, {"call-type: sent '3.1K Audio', read 'Speech'"}},
        {"Msn1", {}, [](R& r) { r.MSN[0] = "11"; }, {"msn1: sent '111', read '11'"}},
        {"Sad1", {}, [](R& r) { r.SAD[0] = ""; }, {"sad1: sent '1', read ''"}},
        {"Msn2", {}, [](R& r) { r.MSN[1] = "2220"; }, {"msn2: sent '222', read '2220'"}},
        {"Sad2NotRead", {}, [](R& r) { r.SAD[1].reset(); }, {"sad2: sent '2', read '(nothing)'"}},
        {"Msn3", {}, [](R& r) { r.MSN[2] = "3 33"; }, {"msn3: sent '333', read '3 33'"}},
        {"Sad3", {}, [](R& r) { r.SAD[2] = "33"; }, {"sad3: sent '3', read '33'"}},
        {"Msn4", {}, [](R& r) { r.MSN[3] = "4440"; }, {"msn4: sent '444', read '4440'"}},
        {"Sad4", {}, [](R& r) { r.SAD[3] = "5"; }, {"sad4: sent '4', read '5'"}},
        // A sent value that no read-back can give back alike.
        {"StandbyOfNoEntrySent", [](S& s) { s.DialS = "12"; }, {}, {"dial-standby: sent '(nothing)', read '5'"}},
        {"StandbyNoNumberSent", [](S& s) { s.DialS = "five"; }, {}, {"dial-standby: sent '(nothing)', read '5'"}},
        {"CountryTypeOfNoEntrySent", [](S& s) { s.CountryType = -1; }, {}, {"country-type: sent '(nothing)', read 'Euro ISDN'"}},
        // Several, in the order 'read' prints them.
        {"SeveralInFieldOrder",
         {},
         [](R& r) {
             r.SAD[3] = "9";
             r.CodeC = 0;
             r.SPID1 = "1010";
         },
         {"spid1: sent '0101', read '1010'", "codec: sent 'u-Law', read 'A-Law'", "sad4: sent '4', read '9'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::SettingsRecord sent = writtenRecord();
        if (c.sent) c.sent(sent);
        settings::ReadBack read = readBackOfWritten();
        if (c.read) c.read(read);
        EXPECT_EQ(differences(sent, read), c.lines);
    }
}

// What the CLI writes back from what it read compares equal with a read-back of the same:
// every field's value survives the way to the TA and back.
TEST(CliSettings, AWriteOfWhatWasReadDiffersInNothing) {
    settings::ReadBack r = readBackOfWritten();
    for (int standby = 0; standby < settings::DialSCount; ++standby) {
        r.DialS = standby;
        r.CountryType = standby * 3;
        r.CodeC = standby % 2;
        r.CallC = (standby / 2) % 2;
        const WriteRecord written = recordToWrite(valuesFromReadBack(r), {});
        ASSERT_TRUE(written.record) << written.error.toStdString();
        EXPECT_EQ(differences(*written.record, r), QStringList()) << "standby entry " << standby;
    }
}

// Two reads compared field by field, in table order, whatever order each lists them in; a
// value not read on one side differs from any value read on the other.
TEST(CliSettings, TwoReadsDifferInTheFieldsWhoseValuesDiffer) {
    const SettingValues before{{SettingId::CountryType, QString("Germany")}, {SettingId::Codec, QString("u-Law")},
                               {SettingId::Msn1, QString("555")},           {SettingId::Sad4, std::nullopt}};
    struct Case {
        const char* name;
        SettingValues after;
        QStringList differences;
    };
    const Case cases[] = {
        {"the same", before, {}},
        {"the same, listed in another order",
         {{SettingId::Sad4, std::nullopt}, {SettingId::Msn1, QString("555")}, {SettingId::Codec, QString("u-Law")},
          {SettingId::CountryType, QString("Germany")}},
         {}},
        {"two changed",
         {{SettingId::Msn1, QString("")}, {SettingId::CountryType, QString("Euro ISDN")}, {SettingId::Codec, QString("u-Law")},
          {SettingId::Sad4, std::nullopt}},
         {"country-type: 'Germany' -> 'Euro ISDN'", "msn1: '555' -> ''"}},
        {"read on one side only",
         {{SettingId::CountryType, QString("Germany")}, {SettingId::Codec, std::nullopt}, {SettingId::Msn1, QString("555")},
          {SettingId::Sad4, QString("12")}},
         {"codec: 'u-Law' -> (not read)", "sad4: (not read) -> '12'"}},
        {"a field missing on one side", {{SettingId::CountryType, QString("Germany")}, {SettingId::Codec, QString("u-Law")}},
         {"msn1: '555' -> (not read)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(valueDifferences(before, c.after), c.differences) << c.name;
}
