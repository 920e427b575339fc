// The six languages on the real window (virtual backend): the start-up choice from the
// Windows language, the Language box, the status message table with its field layout,
// the caption tables, the CHINESE option, and that every text fits its code page.

#include "i18n/Texts.h"
#include "platform/VirtualPlatform.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Builds the real form on a virtual platform, drives it through the Language box, the start-up
// language id or the start option, and compares what it shows with tables of expected texts. One
// index order, that of Lang, runs through the tables: the status rows, the caption rows and the
// layouts are all read with the same number. expectLanguage checks a form against one column of
// them, while snapshot flattens the same readings into a list for tests that expect no change. The
// last tests need no form and convert the program's own text tables to the code page of their
// language.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Entries of the Language box.
enum Lang { En, Es, Tw, Cn, No, Nl, LangCount };
// Indexed by Lang, so the order must follow the enum. The last test compares these strings with
// the listText of i18n::textsFor at the same index, which ties the order here to the program's
// own.
const char* const ListTexts[LangCount] = {"English", "Spanish", "Chinese-Taiwan", "Chinese-PRC", "NORSK", "DUTCH"};

using Texts = std::array<const char*, LangCount>;  // En, Es, Tw, Cn, No, Nl

// Decodes explicitly as UTF-8, so comparisons are made between characters and a mismatch prints as
// readable text.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- expected status texts, one row per slot

struct StatusRow {
    // Used just to name the slot in a failure message; the lookup goes through the member pointer.
    const char* slot;
    // A pointer to member rather than a value, so one row can read its slot from whatever table
    // the form currently holds, before and after a switch.
    const char* i18n::StatusTable::*member;
    // Indexed by Lang. A language without its own wording repeats the English text here, as
    // several do for MsgErasing.
    Texts expected;
};

// The position of a row matters: the start-up test takes StatusRows[3] as the MsgStartup row, so a
// row inserted before it would make that test compare the wrong text. Leading spaces and the \r
// between two lines are part of the expected value.
const StatusRow StatusRows[] = {
    {"MsgDetectCom", &i18n::StatusTable::MsgDetectCom,
     {"Detecting COM", "Detectando COM", "偵測通信埠", "连接至调制解调器", "Søker etter modem",
      "ISDN TA wordt gedetecteerd"}},
    {"MsgSelectPortFile", &i18n::StatusTable::MsgSelectPortFile,
     {"Select COM PORT and FILE,Press [UPGRADE]...", "Seleccione PUERTO COM y FICHERO, y pulse en [ACTUALIZAR]",
      "選擇通信埠和更新檔,按[更新]...", "选择端口和升级文件，然后按升级韧件...",
      "Velg KOMMUNIKASJONSUTGANG og FIL, trykk [Oppgrader]..",
      "Selecteer de COM poort en Bestand, Druk op [Update]..."}},
    {"MsgDetectError", &i18n::StatusTable::MsgDetectError,
     {"      Modem detect error\rClick [COM PORT] to detect again.",
      "      Error en la Detección del Módem\rPulse en [PUERTO COM] y después en Detectar Módem",
      "      偵測數據機失敗\r按[通訊埠]左鍵偵測數據機.",
      "      连接至调制解调器出错\r确认[端口]连接至调制解调器.",
      "      søke etter modemet FEIL\rKlikk [Kommunikasjonsutgang] for å søke etter modemet.",
      "                        Modem error\rDruk op [COM poort] om de ISDN Adapter te detecteren"}},
    {"MsgStartup", &i18n::StatusTable::MsgStartup,
     {"Detecting MODEM ....", "Detectando Módem ....", "偵測數據機中....", "连接至调制解调器 ....",
      "Søker etter modem ....", "ISDN TA wordt gedetecteerd ...."}},
    {"MsgUpgradeError", &i18n::StatusTable::MsgUpgradeError,
     {"UPGRADE ERROR.", "ERROR en la Actualización", "更新錯誤 ....", "升级韧件出错.", "Oppgrader FEIL.",
      "Update ERROR."}},
    {"MsgUpgradeDone", &i18n::StatusTable::MsgUpgradeDone,
     {"Upgrade over . Thank you !!", "Actualización realizada. ¡Gracias!", "更新完成 .謝謝您 !!", "升级完成!谢谢!!",
      "Oppgraderingen er ferdig !!", "Update is klaar. Bedankt !!"}},
    {"MsgInitialWait", &i18n::StatusTable::MsgInitialWait,
     {"Initial now please wait ....", "Inicializando, por favor, espere ...", "更新初始化中請稍待 ....",
      "正在初始化，请稍等....", "Initialiserer nå, vennligst vent ....", "Init van TA wacht a.u.b."}},
    {"MsgUpgradeWait", &i18n::StatusTable::MsgUpgradeWait,
     {"Upgrade now please wait ....", "Actualizando, por favor, espere ...", "更新中請稍待 ....",
      "正在升级，请稍等 ....", "Oppgraderer nå, vennligst vent ....", "Updaten van TA wacht a.u.b."}},
    {"MsgLoading", &i18n::StatusTable::MsgLoading,
     {"Loading", "Cargando", "更新中", "加载文件", "Laster fil", "Laden"}},
    {"MsgInitialOver", &i18n::StatusTable::MsgInitialOver,
     {"Initial over,wait for upgrade...", "Inicialización realizada, espere para actualización...",
      "更新初始化完成,等待更新檔輸入...", "完成初始化，准备升级...",
      "Initialiseringen er ferdig, vent på oppgradering...", "Init klaar, wacht voor update..."}},
    {"MsgUpgradeOver", &i18n::StatusTable::MsgUpgradeOver,
     {"Upgrade over,wait for reset card....", "Actualización realizada, espere inicialización de la tarjeta....",
      "更新檔輸入完成,重新設定數據機中,請稍待....", "完成升级，请重新设置....",
      "Oppgraderingen er ferdig. Vennligst vent....", "Update is klaar. Wacht totdat de TA gereset is"}},
    {"MsgFileNotFound", &i18n::StatusTable::MsgFileNotFound,
     {"File not found ?!", "Fichero no encontrado", "檔案錯誤 ?!", "文件未找到", "Fant ikke filen ?!",
      "Bestand niet gevonden ?!"}},
    {"MsgModemError", &i18n::StatusTable::MsgModemError,
     {"Modem Error", "Módem no Encontrado", "數據機錯誤", "调制解调器出错", "Modem FEIL", "Modem Error"}},
    {"MsgErasing", &i18n::StatusTable::MsgErasing,
     {"Erasing .......", "Erasing .......", "清除中......", "Erasing .......", "Erasing .......",
      "Erasing ......."}},
};

// ---- expected captions, one row per text; a row names every control that shows it

using Getter = std::function<QString(TForm1&)>;
// A named way to read one text from a form. The getter receives the form at call time and holds
// none itself, which lets one shared table serve the windows of all tests.
struct Property {
    std::string name;
    Getter get;
};

// W is deduced from the member, so this works for whatever control class offers text(). The lambda
// captures the member pointer by value and applies it to the form it is given, so it does not
// depend on a control existing when the table is built.
template <class W>
Property caption(const char* name, W* TForm1::*control) {
    return {std::string(name) + " caption", [control](TForm1& f) { return (f.*control)->text(); }};
}
// The same scheme for the tooltip. A control may appear in the tables both with a caption and with
// a hint, so the suffix in the name tells the two apart in a failure message.
template <class W>
Property hint(const char* name, W* TForm1::*control) {
    return {std::string(name) + " hint", [control](TForm1& f) { return (f.*control)->toolTip(); }};
}
// For the group controls, whose heading is read with title() instead of text(). The name still
// ends in "caption", so failures read alike for both kinds.
template <class W>
Property title(const char* name, W* TForm1::*control) {
    return {std::string(name) + " caption", [control](TForm1& f) { return (f.*control)->title(); }};
}
// The index counts from 0 but the reported name from 1: tab(0) is named "tab 1" in a failure.
Property tab(int index) {
    return {"tab " + std::to_string(index + 1), [index](TForm1& f) { return f.TabUpGrade->tabText(index); }};
}
// Here the name keeps the index from 0: callCItem(1), the 3.1K audio entry, is reported as "CallC
// item 1".
Property callCItem(int item) {
    return {"CallC item " + std::to_string(item), [item](TForm1& f) { return f.CallC->itemText(item); }};
}

struct CaptionRow {
    // Holds several entries where controls share their wording in all six languages, such as
    // Label10, Label12, Label14 and Label16 with "MSN:". The row is then checked once per control.
    std::vector<Property> properties;
    Texts expected;
};

// The table is a function-local static, built on the first call and kept until the program ends,
// so the returned reference stays valid and the strings and std::function objects are created
// once.
const std::vector<CaptionRow>& captionRows() {
    static const std::vector<CaptionRow> rows = {
        {{tab(0)}, {"UPGRADE", "ACTUALIZAR", "更新", "升级韧件", "Utført", "UPDATE"}},
        {{tab(1)}, {"TA SETTING", "CONFIGURACIÓN TA", "TA 設定", "TA 设置", "TA INNSTILLINGER", "TA INSTELLINGEN"}},
        {{caption("Label1", &TForm1::Label1)},
         {"COM PORT:", "PUERTO COM:", "通訊埠:", "端口:", "Kommunikasjonsutgang:", "COM poort:"}},
        {{caption("Label3", &TForm1::Label3)},
         {"Upgrade File:", "Fichero Actualización:", "更新檔:", "升级文件:", "Oppgraderings fil:", "Update Bestand:"}},
        {{caption("Label4", &TForm1::Label4)},
         {"Progress:", "En Proceso:", "進度:", "进度:", "Utført:", "Voortgang:"}},
        {{caption("UPGRADE", &TForm1::UPGRADE)},
         {"Upgrade", "Actualizar", "更新", "升级韧件", "Oppgrader", "Update"}},
        {{caption("Cancel", &TForm1::Cancel)}, {"Cancel", "Cancelar", "取消", "取消", "Avbryt", "Afbreken"}},
        {{caption("Panel13", &TForm1::Panel13)}, {"Modem", "Módem", "數據機", "TA", "Modem", "Modem"}},
        {{caption("Panel5", &TForm1::Panel5)}, {"Version", "Versión", "版本", "版本", "Versjon", "Versie"}},
        {{caption("Panel11", &TForm1::Panel11)}, {"OLD", "ANTIGUA", "原版", "旧版本", "Gammel", "Oud"}},
        {{caption("Panel12", &TForm1::Panel12)}, {"NEW", "NUEVA", "新版", "新版本", "Ny", "Nieuw"}},
        {{hint("Label1", &TForm1::Label1)},
         {"Click to Detect Modem", "Pulse en para detectar el módem", "按滑鼠左鍵偵測數據機", "确认连接至调制解调器",
          "Klikk for å søke etter modemet", "Druk op om de ISDN Adapter te detecteren"}},
        {{hint("Edit1", &TForm1::Edit1)},
         {"Double Click to search file", "Pulse dos veces para buscar fichero", "按滑鼠左鍵兩次搜尋檔案",
          "双击选择升级文件", "Dobbeltklikk for å lete etter fil", "Klik dubbel om h et bestand te zoeken"}},
        {{hint("SpeedButton1", &TForm1::SpeedButton1)},
         {"Click to Detect Modem", "Detectar Módem", "按滑鼠左鍵偵測數據機", "确认连接至调制解调器",
          "Klikk for å søke etter modemet", "Druk op om de ISDN Adapter te detecteren"}},
        {{hint("SpeedButton2", &TForm1::SpeedButton2)},
         {"Double Click to search file", "Abrir Fichero Firmware", "按滑鼠左鍵兩次搜尋檔案", "双击选择升级文件",
          "Dobbeltklikk for å lete etter fil", "Klik dubbel om h et bestand te zoeken"}},
        {{caption("Label5", &TForm1::Label5)},
         {"Country Type:", "PAIS:", "國別:", "国别设定:", "Country Type:", "Land instelling:"}},
        {{caption("SetPots", &TForm1::SetPots)},
         {"POTS SETTING", "Configuración Puertos Analógicos", "電話服務設定", "端口设定", "POTS SETTING",
          "Analoge poort instelling"}},
        {{caption("Button3", &TForm1::Button3)}, {"OK", "Aceptar", "確定", "确定", "OK", "OK"}},
        {{caption("Button5", &TForm1::Button5)}, {"Cancel", "Cancelar", "取消", "取消", "Avbryt", "Afbreken"}},
        {{caption("Button4", &TForm1::Button4)},
         {"Setting now, Please wait........................", "Grabando, por favor, espere.......................",
          "設定中, 請稍待........................", "正在设置，请稍候.....................",
          "Lagrer innstillingene, vennligst vent........", "Bezig met wegschrijven van data............."}},
        {{caption("Label8", &TForm1::Label8)},
         {"Dial Standby:", "Standby Llamada:", "撥號時間:", "拨号延迟:", "Ringe pause:", "Bel Standb:"}},
        {{caption("Label9", &TForm1::Label9)}, {"sec", "seg", "秒", "秒", "sek", "Sec"}},
        {{title("CallC", &TForm1::CallC)},
         {"Call Type", "Tipo Llamada", "Call Type", "呼叫标准", "Samtale modus", "Gespreks Type"}},
        {{callCItem(0)}, {"Speech", "Voz", "Speech", "语音", "Tale", "Spraak"}},
        {{callCItem(1)}, {"3.1K Audio", "Audio 3.1K", "3.1K Audio", "3.1K 音频", "3.1K Audio", "3.1K Audio"}},
        {{title("Pots1", &TForm1::Pots1)},
         {"POTS1", "Puerto Analógico 1", "電話服務設定1", "端口1", "POTS1", "Analoge poort 1"}},
        {{title("Pots2", &TForm1::Pots2)},
         {"POTS2", "Puerto Analógico 2", "電話服務設定2", "端口2", "POTS2", "Analoge poort 2"}},
        {{caption("Button2", &TForm1::Button2)}, {"OK", "Aceptar", "確定", "确定", "OK", "OK"}},
        {{caption("Button1", &TForm1::Button1)}, {"Cancel", "Cancelar", "取消", "取消", "Avbryt", "Afbreken"}},
        {{caption("Label20", &TForm1::Label20), caption("Label21", &TForm1::Label21)},
         {"", "------ Número de Abonado ------", "", "", "", ""}},
        {{caption("Label10", &TForm1::Label10), caption("Label12", &TForm1::Label12),
          caption("Label14", &TForm1::Label14), caption("Label16", &TForm1::Label16)},
         {"MSN:", "NUM:", "MSN:", "MSN:", "MSN:", "MSN:"}},
        {{caption("Label11", &TForm1::Label11), caption("Label13", &TForm1::Label13),
          caption("Label15", &TForm1::Label15), caption("Label17", &TForm1::Label17)},
         {"SAD:", "SUB:", "SAD:", "SAD:", "SAD:", "SAD:"}},
        {{caption("Label18", &TForm1::Label18), caption("Label19", &TForm1::Label19)},
         {"-----------Calling party --------------", "------ Llamada Saliente ---------",
          "-----------Calling party --------------", "---------------- 呼叫 -----------------",
          "---Utgående telefonnummer ---", "- Uitgaand Telefoonnummer -"}},
        {{hint("Label10", &TForm1::Label10), hint("Label12", &TForm1::Label12), hint("Label14", &TForm1::Label14),
          hint("Label16", &TForm1::Label16)},
         {"Multiple Subscriber Number", "Número de Abonado", "Multiple Subscriber Number",
          "Multiple Subscriber Number", "Multiple Subscriber Number", "Telefoonnummer [MSN]"}},
        {{hint("Label11", &TForm1::Label11), hint("Label13", &TForm1::Label13), hint("Label15", &TForm1::Label15),
          hint("Label17", &TForm1::Label17)},
         {"Sub-address", "Subdirección", "Sub-address", "Sub-address", "Sub-address", "Sub address"}},
    };
    return rows;
}

// Edit1 and Progress: left edge and width; ComPort: left edge (its width stays 129).
struct Layout {
    int left;
    int width;
};
// In each entry left plus width is 473 (104 + 369, 164 + 309, 174 + 299, 124 + 349). A longer
// label pushes the left edge to the right and the field shrinks by the same amount, so the right
// edge stays in place. A changed left value needs its width changed to match.
const Layout Layouts[LangCount] = {{104, 369}, {164, 309}, {104, 369}, {104, 369}, {174, 299}, {124, 349}};

// ---- the window

struct Window {
    // Declared before the form because the form is constructed with it. Members are destroyed in
    // reverse order, so the form goes first and the platform outlives it.
    platform::VirtualPlatform platform;
    std::unique_ptr<TForm1> form;

    explicit Window(quint16 languageId = 0x0409, const QStringList& args = {}) {
        // Must come before the form is created: the start-up language is chosen during
        // construction, and tests read the result straight afterwards. The default 0x0409 gives an
        // English window.
        platform.setUserLanguageId(languageId);
        form = std::make_unique<TForm1>(platform, args);
    }
    // As the user choosing an entry of the Language box.
    void choose(int index) {
        // The handler takes no argument, so the entry has to be selected before it is called. An
        // index of -1 leaves the box without a selection.
        form->Language->setItemIndex(index);
        form->LanguageChange();
    }
};

// Checks all captions, status slots and positions for one language. It uses EXPECT and not ASSERT,
// so one run lists each text that differs. The number indexes the tables directly and must lie in
// 0 to 5; a test that selects -1 passes En here.
void expectLanguage(TForm1& f, int lang) {
    SCOPED_TRACE(std::string("expected language ") + ListTexts[lang]);
    for (const CaptionRow& row : captionRows())
        for (const Property& property : row.properties)
            EXPECT_EQ(property.get(f), u(row.expected[std::size_t(lang)])) << property.name;
    // The .* operator binds more loosely than the dots before it, so this applies the row's member
    // pointer to the status table of the form's current language.
    for (const StatusRow& row : StatusRows)
        EXPECT_EQ(u(f.StatusLanguage().status.*row.member), u(row.expected[std::size_t(lang)])) << row.slot;

    const Layout& layout = Layouts[lang];
    // Compared with absolute positions, so a form that moved its fields relative to where they
    // last stood would fail after a second switch.
    EXPECT_EQ(f.Edit1->x(), layout.left);
    EXPECT_EQ(f.Edit1->width(), layout.width);
    EXPECT_EQ(f.Progress->x(), layout.left);
    EXPECT_EQ(f.Progress->width(), layout.width);
    EXPECT_EQ(f.ComPort->x(), layout.left);
    EXPECT_EQ(f.ComPort->width(), 129);
    // The INIT file box is never moved.
    EXPECT_EQ(f.Edit2->x(), 104);
    EXPECT_EQ(f.Edit2->width(), 369);
}

// Every text and place a language change can touch, and the ones it must not.
QStringList snapshot(TForm1& f) {
    // Texts and numbers go into one list in a fixed order, so two snapshots can be compared with a
    // single equality test and a difference in any entry makes them unequal.
    QStringList all;
    for (const CaptionRow& row : captionRows())
        for (const Property& property : row.properties) all << property.get(f);
    for (const StatusRow& row : StatusRows) all << u(f.StatusLanguage().status.*row.member);
    // The casts give the list one element type, QWidget*, without which the braces could not be
    // deduced from three different control classes.
    for (QWidget* w : {static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.Progress),
                       static_cast<QWidget*>(f.ComPort)})
        all << QString::number(w->x()) << QString::number(w->width());
    // These go beyond what expectLanguage looks at: the INIT file label, the status line, the
    // selected entry and the two language numbers. Since ChineseVariant is included, a test that
    // alters it has to restore it before comparing.
    all << f.Label2->text() << f.Panel14->text() << QString::number(f.Language->ItemIndex())
        << QString::number(f.ChineseVariant) << QString::number(f.LangCode);
    return all;
}

// ---- start-up choice from the Windows language

struct StartupCase {
    quint16 languageId;
    // Mostly the low byte of the id: 0x0C0A gives 0x0A, which is 10. The German id 0x0407 is the
    // exception in the cases below, giving 9 for English instead of 7.
    unsigned code;
    // The high byte of the id for the languages other than Chinese, so 0x0C0A gives 12. Chinese
    // ids are reduced to the two writings that have texts: 0x1404, with high byte 20, becomes 4,
    // and 0x1004, with high byte 16, becomes 8.
    int chineseVariant;
    Lang lang;
};

// GoogleTest finds this overload by argument type and uses it to describe the parameter. Returning
// the stream to decimal matters: left in hex, code 10 would print as "a".
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << "language id 0x" << std::hex << c.languageId << std::dec << " -> code " << c.code << ", writing "
        << c.chineseVariant << ", " << ListTexts[c.lang];
}

class StartupLanguage : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupLanguage, FollowsTheWindowsLanguage) {
    const StartupCase& c = GetParam();
    // Nothing is selected in the box afterwards, so all that follows is the result of construction
    // alone.
    Window w(c.languageId);
    TForm1& f = *w.form;

    EXPECT_EQ(f.LangCode, int(c.code));
    EXPECT_EQ(f.ChineseVariant, c.chineseVariant);
    EXPECT_EQ(f.GetCountryCode(), c.code);
    EXPECT_EQ(f.Language->ItemIndex(), int(c.lang));
    EXPECT_EQ(f.Language->Text(), u(ListTexts[c.lang]));
    expectLanguage(f, c.lang);
    // The start-up line is the first status text, already in the chosen language.
    ASSERT_FALSE(w.platform.statusTexts().isEmpty());
    // The ASSERT before this stops the test on an empty list, where front() would be undefined.
    // Looking at the first text shows that the language was already set when the form first wrote
    // its status, not corrected later.
    EXPECT_EQ(w.platform.statusTexts().front(), u(StatusRows[3].expected[std::size_t(c.lang)]));
}

INSTANTIATE_TEST_SUITE_P(
    LanguageIds, StartupLanguage,
    ::testing::Values(StartupCase{0x0409, 9, 4, En},    // English (United States)
                      StartupCase{0x0809, 9, 8, En},    // English (United Kingdom)
                      StartupCase{0x0407, 9, 4, En},    // German: no texts, English
                      StartupCase{0x0C0A, 10, 12, Es},  // Spanish (modern sort)
                      StartupCase{0x0404, 4, 4, Tw},    // Chinese (Taiwan)
                      StartupCase{0x0804, 4, 8, Cn},    // Chinese (PRC)
                      StartupCase{0x0C04, 4, 4, Tw},    // Chinese (Hong Kong): traditional script
                      StartupCase{0x1404, 4, 4, Tw},    // Chinese (Macau): traditional script
                      StartupCase{0x1004, 4, 8, Cn},    // Chinese (Singapore): simplified script
                      StartupCase{0x0414, 20, 4, No},   // Norwegian (Bokmål)
                      StartupCase{0x0814, 20, 8, No},   // Norwegian (Nynorsk)
                      StartupCase{0x0413, 19, 4, Nl}),  // Dutch
    [](const ::testing::TestParamInfo<StartupCase>& info) {
        // Test names must be unique and free of punctuation. The id is written as four hex digits
        // with leading zeros, so 0x0409 becomes Id0409 and 0x0C0A becomes Id0c0a.
        return "Id" + QString::number(info.param.languageId, 16).rightJustified(4, '0').toStdString();
    });

// ---- the Language box

class LanguageSwitch : public ::testing::TestWithParam<int> {};

// Each language set after each other one (itself included): all of its texts, none of
// the previous language's, and the layout from the design values, not a sum of shifts.
TEST_P(LanguageSwitch, FromEveryLanguageLeavesNothingOfThePrevious) {
    const int target = GetParam();
    // One window serves the whole loop, so the state carries over from one round to the next. With
    // six targets and six starting languages the suite covers 36 ordered pairs.
    Window w;
    for (int from = 0; from < LangCount; ++from) {
        SCOPED_TRACE(std::string("from ") + ListTexts[from]);
        w.choose(from);
        w.choose(target);
        expectLanguage(*w.form, target);
    }
}

// The upper bound of Range is exclusive, so the parameters are 0 to 5, and a language added before
// LangCount joins the suite by itself.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageSwitch, ::testing::Range(0, int(LangCount)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest does not accept a hyphen in a test name, so
                             // "Chinese-PRC" becomes ChinesePRC.
                             return QString::fromUtf8(ListTexts[info.param]).remove('-').toStdString();
                         });

TEST(LanguageBox, NoEntrySelectedMeansEnglish) {
    Window w;
    // The window already starts in English, so another language is set first; otherwise the check
    // would pass even if an empty selection did nothing.
    w.choose(Es);
    w.choose(-1);
    expectLanguage(*w.form, En);
    // English is used as a fallback for the texts, but the box itself is not moved to the English
    // entry.
    EXPECT_EQ(w.form->Language->ItemIndex(), -1);
}

TEST(LanguageBox, KeepsTheStartupCodeAndTheLastChineseWriting) {
    Window w(0x0413);  // Dutch
    TForm1& f = *w.form;
    w.choose(Cn);
    w.choose(Es);
    // 19 is the code of the Dutch start-up id. Choosing from the box changes the texts without
    // writing this number.
    EXPECT_EQ(f.LangCode, 19);
    // The variant was 4 at start-up, so 8 shows that choosing Chinese-PRC stored it and that
    // choosing Spanish left it alone. The second half repeats this with Chinese-Taiwan, which sets
    // it back to 4.
    EXPECT_EQ(f.ChineseVariant, 8);
    w.choose(Tw);
    w.choose(En);
    EXPECT_EQ(f.LangCode, 19);
    EXPECT_EQ(f.ChineseVariant, 4);
}

// The text on the status line stays until it is next set; only the slots change.
TEST(LanguageBox, DoesNotRedrawTheStatusLine) {
    Window w;
    const QString shown = w.form->Panel14->text();
    EXPECT_EQ(shown, u("Detecting MODEM ...."));
    // Counting the texts sent to the platform also catches a redraw that sends the same words
    // again, which comparing the panel's text alone would miss.
    const qsizetype statusCount = w.platform.statusTexts().size();
    w.choose(No);
    EXPECT_EQ(w.form->Panel14->text(), shown);
    EXPECT_EQ(w.platform.statusTexts().size(), statusCount);
    EXPECT_EQ(u(w.form->StatusLanguage().status.MsgStartup), u("Søker etter modem ...."));
}

// A code, or a Chinese writing, without texts changes no slot, caption or place.
TEST(LanguageBox, CodesWithoutTextsChangeNothing) {
    Window w;
    TForm1& f = *w.form;
    // Norwegian differs from the English default in texts and layout, so a silent fall back to
    // English would show up in the snapshot.
    w.choose(No);
    const QStringList before = snapshot(f);

    // The codes with texts are 4, 9, 10, 19 and 20. The German 7 is replaced by 9 at start-up, but
    // passed here directly it has to be ignored, like 0 and 21.
    f.ChangeCountry(7);
    f.ChangeCountry(0);
    f.ChangeCountry(21);
    f.MsgPrompt(7);
    EXPECT_EQ(snapshot(f), before);

    // Only 4 and 8 select a Chinese table. 12, 16 and 20 are the high bytes of the Hong Kong,
    // Singapore and Macau ids, which start-up turns into 4 or 8; given here unconverted, they must
    // match nothing.
    for (int variant : {0, 12, 16, 20}) {
        // Set before the calls because code 4 stands for both Chinese writings and the variant
        // decides between them.
        f.ChineseVariant = variant;
        f.ChangeCountry(4);
        f.MsgPrompt(4);
        f.ChineseVariant = 4;  // keep the snapshot's variant
        EXPECT_EQ(snapshot(f), before) << "Chinese writing " << variant;
    }

    // The snapshot does see a language change.
    f.ChangeCountry(9);
    EXPECT_NE(snapshot(f), before);
}

// MsgPrompt alone: the slots and the places, no caption.
TEST(StatusTable, MsgPromptSetsSlotsAndLayoutOnly) {
    Window w;
    TForm1& f = *w.form;
    // Code 20 is Norwegian, whose left edge of 174 is far from the English 104, so the move is
    // visible. The captions checked afterwards must still be the English ones from start-up.
    f.MsgPrompt(20);
    EXPECT_EQ(u(f.StatusLanguage().status.MsgDetectCom), u("Søker etter modem"));
    EXPECT_EQ(f.Edit1->x(), 174);
    EXPECT_EQ(f.ComPort->x(), 174);
    EXPECT_EQ(f.Label1->text(), u("COM PORT:"));
    EXPECT_EQ(f.TabUpGrade->tabText(0), u("UPGRADE"));
}

// ---- the CHINESE start option

struct OptionRow {
    // Reuses the getters of the caption table, but with a single expected text, because the option
    // exists in one language.
    Property property;
    const char* expected;
};

TEST(ChineseOption, PutsItsCaptionsOnTheUpgradePageAndNothingElse) {
    Window w;
    TForm1& f = *w.form;
    // Spanish makes the untouched parts recognisable: its tab caption, its SpeedButton1 hint and
    // its left edge of 164 differ from both the English ones and those of the Chinese tables.
    w.choose(Es);
    // The lambda is called on the spot so that the list can be filled in a loop and still be
    // const. The QStrings are copies, so a later change of the slots cannot alter them.
    const QStringList slotsBefore = [&] {
        QStringList s;
        for (const StatusRow& row : StatusRows) s << u(f.StatusLanguage().status.*row.member);
        return s;
    }();

    // Called directly instead of through the start argument, since at start-up the system's
    // language is applied afterwards and replaces nearly all of these captions.
    f.ChangeLanguage();

    // These are not the Chinese-Taiwan texts: Panel11 reads "未更新" here and "原版" there. The padding
    // spaces and the full-width colon are part of the comparison.
    const OptionRow rows[] = {
        {caption("Label1", &TForm1::Label1), "通信埠    ："},
        {caption("Label3", &TForm1::Label3), "更新檔    ："},
        {caption("Label2", &TForm1::Label2), "初始化檔案："},
        {caption("Label4", &TForm1::Label4), "更新進度 ："},
        {caption("Panel5", &TForm1::Panel5), "版本"},
        {caption("Panel13", &TForm1::Panel13), "數據機"},
        {caption("Panel11", &TForm1::Panel11), "未更新"},
        {caption("Panel12", &TForm1::Panel12), "已更新"},
        {caption("UPGRADE", &TForm1::UPGRADE), "更新"},
        {caption("Cancel", &TForm1::Cancel), "取消"},
        {hint("Label1", &TForm1::Label1), "按滑鼠左鍵偵測數據機"},
        {hint("Edit1", &TForm1::Edit1), "按滑鼠左鍵二次搜尋檔案"},
    };
    for (const OptionRow& row : rows) EXPECT_EQ(row.property.get(f), u(row.expected)) << row.property.name;

    QStringList slotsAfter;
    for (const StatusRow& row : StatusRows) slotsAfter << u(f.StatusLanguage().status.*row.member);
    EXPECT_EQ(slotsAfter, slotsBefore);
    EXPECT_EQ(f.Edit1->x(), Layouts[Es].left);
    EXPECT_EQ(f.Language->ItemIndex(), int(Es));
    EXPECT_EQ(f.TabUpGrade->tabText(0), u("ACTUALIZAR"));
    EXPECT_EQ(f.SpeedButton1->toolTip(), u("Detectar Módem"));
}

// The option's letters match in either case, but only ASCII letters: a long s (U+017F),
// which Unicode folds to "s", does not make it the option.
TEST(ChineseOption, ComparesItsAsciiLettersWithoutRegardToCase) {
    const struct {
        const char* arg;
        bool chinese;
    } rows[] = {{"CHINESE", true}, {"chinese", true}, {"ChInEsE", true}, {"CHINE\u017FE", false},
                {"CHINESE ", false}, {"CHINES", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arg);
        Window w(0x0409, {QString::fromUtf8(row.arg)});
        // The one caption of the option that the start-up language leaves (see below).
        EXPECT_EQ(w.form->Label2->text(), row.chinese ? u("初始化檔案：") : u("INIT File :"));
    }
}

// The option comes before the language: every caption is the system's language again
// except the INIT file label, which no language sets.
TEST(ChineseOption, InitFileLabelSurvivesEveryLanguage) {
    Window w(0x0409, {"chinese"});
    TForm1& f = *w.form;
    const QString initLabel = u("初始化檔案：");
    EXPECT_EQ(f.Label2->text(), initLabel);
    // Shows that the option's other captions were replaced at start-up, although Label2 kept its
    // own.
    expectLanguage(f, En);
    for (int lang = 0; lang < LangCount; ++lang) {
        w.choose(lang);
        EXPECT_EQ(f.Label2->text(), initLabel) << ListTexts[lang];
    }
}

// What no language changes keeps the design's text.
TEST(LanguageBox, LeavesTheControlsNoLanguageSets) {
    Window w;
    TForm1& f = *w.form;
    // Repeated for all six languages in one window, so a control altered by any of them would
    // still be wrong in that round.
    for (int lang = 0; lang < LangCount; ++lang) {
        SCOPED_TRACE(ListTexts[lang]);
        w.choose(lang);
        EXPECT_EQ(f.Label2->text(), u("INIT File :"));
        EXPECT_EQ(f.Edit2->toolTip(), u("Double Click to search file"));
        EXPECT_EQ(f.Label6->text(), u("SPID1:"));
        EXPECT_EQ(f.Label7->text(), u("SPID2:"));
        EXPECT_EQ(f.CodeC->title(), u("Codec"));
        EXPECT_EQ(f.CodeC->itemText(0), u("A-Law"));
        EXPECT_EQ(f.CodeC->itemText(1), u("u-Law"));
        EXPECT_EQ(f.windowTitle(), u("ISDN  2.27"));
    }
}

// ---- every text within its language's code page

// Whether the text converts to the code page with no character lost or replaced: through
// iconv on POSIX systems, through the system's own code pages on Windows.
#if defined(Q_OS_WIN)
UINT windowsCodePage(const char* name) {
    // Translates the iconv names used by the tests into Windows numbers. A name it does not know
    // falls through to 1252, so a language with a new code page needs an entry here or its texts
    // are checked against the wrong one.
    const std::string n(name);
    return n == "BIG5" ? 950 : n == "GB2312" ? 936 : 1252;
}

// Code page 936 is GBK, GB2312 and more (traditional forms among them): a GB2312
// character is one of GBK's whose two bytes are both 0xA1 or above (EUC-CN).
bool onlyGb2312(const std::string& gbk) {
    // Walks the bytes as single ASCII characters or pairs. The pair 0xC9 0xE8 passes; 0xD4 0x4F is
    // rejected for its second byte, which is below 0xA1. A lead byte at the very end has no
    // partner and is rejected before the next byte is read.
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        if (static_cast<unsigned char>(gbk[i]) < 0x80) continue;
        if (i + 1 >= gbk.size() || static_cast<unsigned char>(gbk[i]) < 0xA1 ||
            static_cast<unsigned char>(gbk[i + 1]) < 0xA1)
            return false;
        // Together with the loop's own step this moves past both bytes of the pair. Without it the
        // second byte would be taken for the start of another character.
        ++i;
    }
    return true;
}

bool encodes(const char* utf8, const char* codePage) {
    const std::wstring wide = QString::fromUtf8(utf8).toStdWString();
    // WideCharToMultiByte returns 0 for a zero length, which the test below treats as failure, yet
    // an empty text, as several captions are, fits any code page.
    if (wide.empty()) return true;
    std::string out(wide.size() * 4 + 4, '\0');
    BOOL lost = FALSE;
    // WC_NO_BEST_FIT_CHARS keeps Windows from quietly substituting a similar character; whatever
    // cannot be converted then sets the lost flag. The length is passed explicitly, so no
    // terminating null is counted.
    const int n = ::WideCharToMultiByte(windowsCodePage(codePage), WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                                        out.data(), int(out.size()), nullptr, &lost);
    if (n <= 0 || lost) return false;
    out.resize(std::size_t(n));
    // Success in code page 936 proves just GBK, so GB2312 texts need the extra byte check.
    return std::string(codePage) != "GB2312" || onlyGb2312(out);
}
#else
bool encodes(const char* utf8, const char* codePage) {
    iconv_t cd = iconv_open(codePage, "UTF-8");
    // A missing converter is recorded as a failure of its own. Returning false alone would let the
    // EXPECT_FALSE checks pass on a system that cannot convert at all.
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv has no " << codePage;
        return false;
    }
    std::string in(utf8);
    // Four bytes for each input byte is more than these code pages need, so the conversion cannot
    // stop for lack of room and be mistaken for a text that does not fit.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    // iconv advances the pointers and lowers the counts as it goes. It stops with -1 at a
    // character it cannot convert, so a good result also requires that no input is left.
    const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return result != std::size_t(-1) && inLeft == 0;
}
#endif

// Tests the helper itself. If encodes accepted everything, the next test would pass whatever the
// tables held, so characters known to be foreign have to be refused here.
TEST(CodePages, TheCheckTellsForeignCharacters) {
    EXPECT_TRUE(encodes("Módem", "WINDOWS-1252"));
    EXPECT_FALSE(encodes("通訊埠", "WINDOWS-1252"));
    EXPECT_FALSE(encodes("设置", "BIG5"));     // simplified forms are not in Big5
    EXPECT_FALSE(encodes("設定", "GB2312"));   // traditional forms are not in GB2312
}

TEST(CodePages, EveryTextFitsTheCodePageOfItsLanguage) {
    // In Lang order, with the names iconv expects; on Windows they are translated to numbers by
    // windowsCodePage.
    const char* const codePages[LangCount] = {"WINDOWS-1252", "WINDOWS-1252", "BIG5",
                                              "GB2312",       "WINDOWS-1252", "WINDOWS-1252"};
    for (int lang = 0; lang < LangCount; ++lang) {
        const i18n::LanguageTexts& texts = i18n::textsFor(lang);
        // Confirms that the index used by the program means the same language as Lang. With a
        // different order the texts would be checked against another language's code page.
        EXPECT_STREQ(texts.listText, ListTexts[lang]);
        const std::vector<const char*> all = i18n::allTexts(texts);
        // A lower bound that keeps the loop below from passing on an empty or shortened list.
        // Further texts may be added without changing it.
        EXPECT_GE(all.size(), 47u);
        for (const char* text : all) EXPECT_TRUE(encodes(text, codePages[lang])) << ListTexts[lang] << ": " << text;
    }
    // The option's texts belong to none of the six languages and would be missed by the loop
    // above. They are in traditional script, hence Big5.
    for (const char* text : i18n::allTexts(i18n::chineseOptionTexts()))
        EXPECT_TRUE(encodes(text, "BIG5")) << "CHINESE option: " << text;
}

}  // namespace
