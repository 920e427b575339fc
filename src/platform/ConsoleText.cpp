#include "platform/ConsoleText.h"

namespace platform {

namespace {

constexpr char KeyEnter = 13;
constexpr char KeyBackspace = 8;
constexpr QChar Break = u'\n';

// One break for each of CR CR LF, CR LF, lone CR and lone LF.
QString normaliseBreaks(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 2 < n && text[i + 1] == u'\r' && text[i + 2] == u'\n')
                i += 2;
            else if (i + 1 < n && text[i + 1] == u'\n')
                i += 1;
            out += Break;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

ConsoleText ConsoleText::holding(const QString& text) {
    ConsoleText console;
    console.text_ = text;
    return console;
}

bool ConsoleText::lineOpen() const { return !text_.isEmpty() && !text_.endsWith(Break); }

void ConsoleText::Add(const QString& text) {
    // A new line after the last one. Normalised together with the break that ends it, so
    // that a CR at the end of the text joins that break (CR CR LF) instead of adding an
    // empty line; after an unfinished typed line the break goes first.
    const QString withBreak = lineOpen() ? QStringLiteral("\r\n") + text : text + QStringLiteral("\r\n");
    text_ += normaliseBreaks(withBreak);
}

void ConsoleText::Clear() { text_.clear(); }

QStringList ConsoleText::Lines() const {
    QStringList lines = text_.split(Break);
    // The empty line after the last break is no line (and an empty console has none).
    if (lines.last().isEmpty()) lines.removeLast();
    QStringList wrapped;
    for (const QString& line : lines) {
        if (line.size() <= WrapColumns) {
            wrapped << line;
            continue;
        }
        for (qsizetype start = 0; start < line.size(); start += WrapColumns) wrapped << line.mid(start, WrapColumns);
    }
    return wrapped;
}

int ConsoleText::TextLength() const { return int(text_.size() + text_.count(Break)); }

void ConsoleText::Type(char key) {
    if (key == KeyEnter) {
        text_ += Break;
    } else if (key == KeyBackspace) {
        if (!lineOpen()) return;
        // A character beyond the 16-bit range is two code units; both go.
        const qsizetype n = text_.size();
        const bool pair = n >= 2 && text_[n - 1].isLowSurrogate() && text_[n - 2].isHighSurrogate();
        text_.chop(pair ? 2 : 1);
    } else if (const QChar c = QChar::fromLatin1(key); c.isPrint()) {
        text_ += c;
    }
}

}  // namespace platform
