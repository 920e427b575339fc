#pragma once
// What the console holds, as lines: the model behind the console widget (Memo), and
// the whole console of a program that has no widgets. Qt Core only.
//
// Text is added as new lines; a line break is CR LF, a lone CR or a lone LF, and a CR
// directly before CR LF belongs to the break. A line longer than WrapColumns characters
// wraps onto further lines of WrapColumns characters (the 465-pixel control at 8 pixels
// a character). Every character received is kept as it came.

#include <QString>
#include <QStringList>

namespace platform {

class ConsoleText {
public:
    static constexpr int WrapColumns = 56;

    ConsoleText() = default;
    // A console holding `text` as it stands: each LF is a line break, nothing else is
    // converted (the console widget hands over what its document holds).
    static ConsoleText holding(const QString& text);

    // Appends the text as a new line (the text may itself hold line breaks); what was
    // held before stays as it is.
    void Add(const QString& text);
    void Clear();
    // The console's lines, wrapped parts counted as lines of their own; an empty line
    // after the last line break is not counted.
    QStringList Lines() const;
    // Characters held, a line break counted as two (the system's control holds CR LF).
    int TextLength() const;
    // What is held, each line break as LF.
    QString text() const { return text_; }
    // A key typed into the console: a printable byte (Latin-1) goes onto the open line,
    // CR (13) ends the line, Backspace (8) takes back the last character of the open line
    // if it has one; any other byte changes nothing.
    void Type(char key);

private:
    // An open line: text after the last break, not yet ended by one.
    bool lineOpen() const;

    QString text_;
};

}  // namespace platform
