#pragma once
// Pure functions of the dialogue with the TA, over value types: a script line split into
// command and awaited reply, and the console search that reads the TA's answers.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace dialogue {

// What the TA says as it enters its upgrade procedure (after ATUPG, or found waiting
// inside it by a scan).
inline constexpr char UpgradeBanner[] = "ISDN TA upgrade procedure starts:";

// A script line "command;count;reply;". A field exists only once its closing ";" is
// seen; the count field and any fields after the reply are read over; nothing is trimmed.
// The line is read up to its first NUL and at most TextCut characters.
struct ScriptFields {
    std::optional<QByteArray> command;
    std::optional<QByteArray> reply;
};
ScriptFields splitScriptLine(const QByteArray& line);

// GetCommand: writes the fields that exist into the caller's blocks, each with its NUL;
// a block of a field that does not exist keeps what it held. Every field fits a block of
// TextCut bytes or more.
void GetCommand(const char* line, char* command, int commandSize, char* reply, int replySize);

// The console search. Once a line beginning with name has been seen, the first non-empty
// line that does not begin with "AT", or is longer than name (so the echo itself is
// passed over). Index lines.size() (one past the last line) reads as an empty line.
struct ConsoleMatch {
    int line = 0;          // the line found; lines.size() + 1 when name was seen but no
                           // line qualified; 0 when name was never seen (and for line 0)
    // The last line looked at, cut to TextCut: what the search leaves in the receive
    // block. Absent when startLine lies beyond the last line and nothing was looked at.
    std::optional<QByteArray> lastLine;
};
ConsoleMatch searchConsole(const QStringList& lines, int startLine, const char* name);

// True when a line of the TA's answer (lines end at CR or LF) is exactly word: a final
// result code such as "OK" or "ERROR", never a part of the command's echo.
bool answerHasLine(const QByteArray& answer, const char* word);

}  // namespace dialogue
