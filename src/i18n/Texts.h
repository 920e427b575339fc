#pragma once
// The texts of the six languages, kept as data: for each language the status and error
// texts, the captions and hints of the window (the design's tables), the program's own
// texts (its boxes, titles, accessible names, the errors a step raises), the name of Qt's
// translations for it, and the shift of the file and progress fields that its longer
// labels need. The literals are UTF-8 and are shown as Unicode;
// each language's texts stay within its code page (1252, Big5 or GB2312), so the same
// characters can be shown wherever the tool runs.

#include "i18n/Message.h"
#include "platform/Host.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace i18n {

// Windows primary language identifiers of the languages that have texts.
constexpr unsigned LangChinese = 4;
constexpr unsigned LangEnglish = 9;
constexpr unsigned LangSpanish = 10;
constexpr unsigned LangDutch = 19;
constexpr unsigned LangNorwegian = 20;

// The writing of Chinese: the high byte of the Windows language identifier.
constexpr int VariantTaiwan = 4;
constexpr int VariantPrc = 8;

// The fourteen status slots of a language.
struct StatusTable {
    const char* MsgDetectCom;
    const char* MsgSelectPortFile;
    const char* MsgDetectError;
    const char* MsgStartup;
    const char* MsgUpgradeError;
    const char* MsgUpgradeDone;
    const char* MsgInitialWait;
    const char* MsgUpgradeWait;
    const char* MsgLoading;
    const char* MsgInitialOver;
    const char* MsgUpgradeOver;
    const char* MsgFileNotFound;
    const char* MsgModemError;
    const char* MsgErasing;
};

// The captions and hints a language sets, in the order ChangeCountry gives them to the
// window. Captions without a field here are copies of another control's new text
// (Label19 of Label18, Label12/14/16 of Label10, ...). A null speed-button hint means the
// hint of the control the button stands for (Label1, Edit1).
struct CaptionTable {
    const char* Tab1;
    const char* Tab2;
    const char* Label1;
    const char* Label3;
    const char* Label4;
    const char* Label5;
    const char* Label8;
    const char* Label9;
    const char* Label18;
    const char* Button1;
    const char* Button2;
    const char* Button3;
    const char* Button4;
    const char* Button5;
    const char* Cancel;
    const char* UPGRADE;
    const char* Panel5;
    const char* Panel11;
    const char* Panel12;
    const char* Panel13;
    const char* Label1Hint;
    const char* Edit1Hint;
    const char* CallC;
    const char* CallCItem0;
    const char* CallCItem1;
    const char* SetPots;
    const char* Pots1;
    const char* Pots2;
    const char* Label10;
    const char* Label11;
    const char* Label20;
    const char* SpeedButton1Hint;
    const char* SpeedButton2Hint;
    const char* Label11Hint;
    const char* Label10Hint;
};

struct LanguageTexts {
    const char* listText;   // its entry in the Language box
    unsigned code;          // Windows primary language identifier
    int chineseVariant;     // the writing, for Chinese; 0 otherwise
    int layoutShift;        // pixels Edit1, Progress and ComPort move right (and shrink)
    // Qt's own translations of its dialogs and menus for the language (qtbase_<name>.qm),
    // the names to try in order, blank-separated; empty: Qt's English.
    const char* qtTranslations;
    StatusTable status;
    CaptionTable captions;
    ProgramTexts program;
};

// The captions the CHINESE start option puts on the UPGRADE page (Chinese-Taiwan).
struct ChineseOptionTable {
    const char* Label1;
    const char* Label3;
    const char* Label2;
    const char* Label4;
    const char* Panel5;
    const char* Panel13;
    const char* Panel11;
    const char* Panel12;
    const char* UPGRADE;
    const char* Cancel;
    const char* Label1Hint;
    const char* Edit1Hint;
};

// The languages in the order of the Language box: English, Spanish, Chinese-Taiwan,
// Chinese-PRC, NORSK, DUTCH.
constexpr int LanguageCount = 6;
constexpr int EnglishIndex = 0;

// The texts of the entry listIndex (0 .. LanguageCount-1) of the Language box.
const LanguageTexts& textsFor(int listIndex);
// The Language box entry of a language code (for Chinese, of the writing); -1 when the
// code, or the writing, has no texts.
int listIndexFor(unsigned code, int chineseVariant);
// The texts of a language code (for Chinese, of the writing); nullptr when it has none.
const LanguageTexts* findTexts(unsigned code, int chineseVariant);
// Every text of a language, status slots, captions and the program's own, copies left out.
std::vector<const char*> allTexts(const LanguageTexts& texts);

// Every program text, in the order of ProgramTexts, with its name (for checks).
struct ProgramTextName {
    ProgramText text;
    const char* name;
};
std::span<const ProgramTextName> programTexts();

// A program text in a language, its values put in place of %1, %2, ... in one pass (a
// value that holds "%2" stays as it is).
QString words(const LanguageTexts& language, const Message& message);
QString words(const LanguageTexts& language, ProgramText text, const QStringList& args = {});


// The texts of the form as designed, before a language is put on it, that no language
// changes: the INIT file row's label and hint, the hidden IC type label.
struct FormTexts {
    const char* Label2;
    const char* Edit2Hint;
    const char* ICtype;
};
const FormTexts& formTexts();

const ChineseOptionTable& chineseOptionTexts();
std::vector<const char*> allTexts(const ChineseOptionTable& texts);

}  // namespace i18n
