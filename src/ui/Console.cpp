#include "ui/Console.h"

namespace ui {

namespace {
constexpr char Esc = 27;
constexpr char Tab = 9;
constexpr char FirstControl = 0x20;  // codes below it are control codes
}  // namespace

std::optional<char> controlCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace) return std::nullopt;

    const QString text = event.text();
    if (text.size() == 1 && text[0].unicode() < FirstControl) return char(text[0].unicode());

    if (key == Qt::Key_Escape) return Esc;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return Tab;

    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier)) return std::nullopt;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return char(key - Qt::Key_A + 1);
    if (key >= Qt::Key_BracketLeft && key <= Qt::Key_BracketRight) return char(Esc + (key - Qt::Key_BracketLeft));
    return std::nullopt;
}

void ConsoleMemo::keyPressEvent(QKeyEvent* event) {
    const std::optional<char> code = controlCodeOf(*event);
    if (!code) {
        platform::Memo::keyPressEvent(event);
        return;
    }
    if (OnKeyPress) platform_.dispatch([this, byte = *code] { OnKeyPress(byte); });
    // Not consumed, as every key of the console; the memo's own mapping is passed over so
    // that the key is not sent twice.
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace ui
