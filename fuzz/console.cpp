// The console's line model and the console search over it: texts added as deliveries,
// keys typed, clears, a console taken over as it stands; then a search for a name from
// any start line the callers can give (0 to one past the last line).

#include "FuzzInput.h"

#include "core/Dialogue.h"
#include "core/SessionState.h"
#include "platform/ConsoleText.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::ConsoleText console;
    const int operations = in.byte() % 8 + 1;
    for (int i = 0; i < operations && !in.empty(); ++i) {
        const uint8_t op = in.byte();
        const QByteArray text = in.text();
        switch (op % 4) {
        case 0: console.Add(QString::fromLatin1(text)); break;
        case 1:
            for (char key : text) console.Type(key);
            break;
        case 2: console.Clear(); break;
        default: console = platform::ConsoleText::holding(QString::fromLatin1(text)); break;
        }
    }

    const QStringList lines = console.Lines();
    for (const QString& line : lines) {
        FUZZ_CHECK(line.size() <= platform::ConsoleText::WrapColumns);
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
    }
    FUZZ_CHECK(console.TextLength() >= console.text().size());

    const QByteArray name = in.text();  // read as a C string, up to its first NUL
    const int count = int(lines.size());
    const int startLine = in.byte() % (count + 2);
    const dialogue::ConsoleMatch match = dialogue::searchConsole(lines, startLine, name.constData());
    FUZZ_CHECK(match.line >= 0 && match.line <= count + 1);
    // Nothing is looked at only when the start lies past the one-past-the-last line.
    FUZZ_CHECK(match.lastLine.has_value() == (startLine <= count));
    if (match.lastLine) {
        FUZZ_CHECK(match.lastLine->size() <= TextCut);
        FUZZ_CHECK(!match.lastLine->contains('\0'));
        if (match.line > 0 && match.line <= count) FUZZ_CHECK(!match.lastLine->isEmpty());
    }
    return 0;
}
