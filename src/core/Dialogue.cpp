// Script lines and the console search: no port, no timer, no widget.

#include "core/Dialogue.h"

#include "core/SessionState.h"

#include <algorithm>
#include <cstring>

namespace dialogue {

namespace {
// Field numbers of a script line, counted from 0.
constexpr int CommandField = 0;
// Field 1, the count, is matched by neither constant and so is skipped.
constexpr int ReplyField = 2;
}  // namespace

// "ATZ;1;OK;" gives command "ATZ" and reply "OK"; "ATZ;1;OK" gives the command alone, since a
// field is stored only when its ';' is met.
ScriptFields splitScriptLine(const QByteArray& line) {
    ScriptFields fields;
    const int length = int(strnlen(line.constData(), size_t(std::min<qsizetype>(line.size(), TextCut))));
    int field = 0;
    int start = 0;  // first character of the field being collected
    for (int i = 0; i < length; ++i) {
        if (line[i] != ';') continue;
        if (field == CommandField) fields.command = line.mid(start, i - start);
        if (field == ReplyField) fields.reply = line.mid(start, i - start);
        ++field;
        start = i + 1;
    }
    return fields;
}

// Both block sizes must be at least 1, because size - 1 is computed unsigned and the NUL needs a
// byte.
void GetCommand(const char* line, char* command, int commandSize, char* reply, int replySize) {
    const ScriptFields fields = splitScriptLine(QByteArray(line, qsizetype(strnlen(line, TextCut))));
    auto put = [](const QByteArray& field, char* target, int size) {
        // A field is at most TextCut - 1 characters: it always fits with its NUL.
        const size_t n = std::min(size_t(field.size()), size_t(size - 1));
        std::memcpy(target, field.constData(), n);
        target[n] = '\0';
    };
    if (fields.command) put(*fields.command, command, commandSize);
    if (fields.reply) put(*fields.reply, reply, replySize);
}

ConsoleMatch searchConsole(const QStringList& lines, int startLine, const char* name) {
    ConsoleMatch match;
    const int count = int(lines.size());
    const size_t nameLength = std::strlen(name);
    bool found = false;
    if (count < startLine) return match;

    // Runs one past the end on purpose: when no line qualifies, lastLine ends up empty, which
    // Timer2Timer shows as "ERROR".
    for (int i = startLine; i <= count; ++i) {
        QByteArray text = i < count ? lines[i].left(TextCut).toLatin1() : QByteArray();
        text.truncate(qsizetype(strnlen(text.constData(), size_t(text.size()))));
        match.lastLine = text;
        const size_t length = size_t(text.size());
        if (std::strncmp(text.constData(), name, nameLength) == 0) found = true;
        // The line that sets found may itself qualify. For "ATI3", the echo "ATI3" is no longer
        // than the name and is passed over, and a following "ISDN TA" is taken; a banner not
        // starting with "AT" matches at once.
        if (found && length > 0 && (std::strncmp(text.constData(), "AT", 2) != 0 || length > nameLength)) {
            match.line = i;
            return match;
        }
    }
    match.line = found ? count + 1 : 0;
    return match;
}

// Compares whole pieces, so "OK" is not found in "ATOK". The CR LF pair yields an empty piece
// between its two characters, which does no harm for a non-empty word.
bool answerHasLine(const QByteArray& answer, const char* word) {
    const QByteArray wanted(word);
    qsizetype start = 0;
    while (start <= answer.size()) {
        qsizetype end = start;
        while (end < answer.size() && answer[end] != '\r' && answer[end] != '\n') ++end;
        if (answer.mid(start, end - start) == wanted) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace dialogue
