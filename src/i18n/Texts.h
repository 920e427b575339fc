#pragma once
// The texts of the six languages, kept as data: for each language the status and error
// texts, the captions and hints of the window (the design's tables), the program's own
// texts (its boxes, titles, accessible names, the errors a step raises), the name of Qt's
// translations for it, and the shift of the file and progress fields that its longer
// labels need. The literals are UTF-8 and are shown as Unicode;
// each language's texts stay within its code page (1252, Big5 or GB2312), so the same
// characters can be shown wherever the tool runs.

#include "platform/Platform.h"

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

// The fourteen status slots, in the order of StatusTexts.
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

// The program's own texts, beyond the design's tables: the boxes, status texts, dialog
// titles and accessible names the program adds, and the errors a step raises. A text with
// values takes them as %1, %2, ... (Qt's style), so each language orders its words; every
// language's text of a field has the same values.
struct ProgramTexts {
    // A firmware or INIT file that cannot go out whole (%1 the file; %2 the line).
    const char* FileDoesNotExist;   // %1
    const char* FileIsFolder;       // %1
    const char* FileNotRegular;     // %1
    const char* FileNotOpened;      // %1, %2 the system's reason
    const char* FileNotRead;        // %1, %2 the system's reason
    const char* FileEmpty;          // %1
    const char* LineTooLong;        // %1, %2, %3 its length, %4 the most that can go
    const char* LineFarTooLong;     // %1, %2, %3 the length counted to, %4 the most
    const char* LineHoldsNul;       // %1, %2, %3 the column
    const char* LineEndsInLf;       // %1, %2, %3 the column
    const char* CannotOpenFile;     // %1, %2 the system's reason (a transfer's open)
    const char* CannotReadFile;     // %1, %2 the system's reason (a transfer's read)
    const char* UpgradeNotStarted;  // the line under why the file was refused
    // A transfer stopped before its end.
    const char* TransferStalled;    // %1 the file, %2 seconds
    const char* TransferStopped;    // %1 the file, %2 lines sent, %3 lines in all
    // A settings value that cannot go out whole and unchanged.
    const char* SessionValueUnsendable;  // %1 the setting, %2 the character's code
    const char* SessionValueTooLong;     // %1 the setting, %2 the most a command holds
    const char* ValueUnsendable;    // %1 the field, %2 the character shown
    const char* CharacterShown;     // %1 the character, %2 its code "U+FF11"
    const char* ValueTooLong;       // %1 the field, %2 the most a command holds
    // The run-time's own errors: a number that does not convert, a range a step left.
    const char* NotAnInteger;       // %1 the text
    const char* ListIndexOutOfBounds;  // %1 the index
    const char* GaugeOutOfRange;    // %1 the value, %2 the least
    const char* UnknownError;
    // What a job's result tells beside its reason (logs, isdn-ta-cli).
    const char* LineLostUnknown;
    const char* NoScript;           // %1 the mode
    // The window's own words.
    const char* UpgradeDuringWrite;
    const char* BoxTitleError;
    const char* BoxTitleWarning;
    const char* UpgradeFileTitle;
    const char* InitFileTitle;
    const char* FilterUpgradeFile;  // the file dialog's filters: "*.abs" files
    const char* FilterAllFiles;     // and "*.*"
    const char* DetectModemName;
    const char* ChooseFileName;
    const char* LanguageName;
    const char* ConsoleName;
};

// A program text: the field of ProgramTexts that holds it.
using ProgramText = const char* ProgramTexts::*;

// A program text with its values, worded in a language when it is shown.
struct Message {
    ProgramText text = nullptr;
    QStringList args;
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
// The same in English: what the log and isdn-ta-cli show.
QString english(const Message& message);
QString english(ProgramText text, const QStringList& args = {});

// An error a step raises with one of the program's texts: its what() is the English text,
// and a window words message() in its own language.
class TextError : public platform::Error {
public:
    explicit TextError(Message message) : platform::Error(english(message)), message_(std::move(message)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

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
