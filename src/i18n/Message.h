#pragma once
// The program's own texts by name, and a text with its values: what the session and the
// files it reads raise and report, worded only where they are shown. The texts themselves
// are in the language tables (i18n/Texts.h).

#include "platform/Host.h"

#include <QString>
#include <QStringList>

namespace i18n {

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
    // The same once the TA has erased its flash: %3 lines sent whole, %4 lines in all.
    const char* TransferStalledErased;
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

}  // namespace i18n
