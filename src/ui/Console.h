#pragma once
// The debug console Memo1 as the window uses it: every character key goes to the TA as
// its code, control keys included. The platform's memo sends printable characters,
// Enter and Backspace; a key that types a control code (Ctrl+letter, Esc, Tab) is sent
// here. Either way the key is not consumed: the console also shows what was typed.

#include "widgets/Controls.h"

#include <QKeyEvent>

#include <optional>

namespace ui {

// The control code a key types, if it types one: Ctrl+A..Ctrl+Z 1..26, Ctrl+[ \ ] 27..29,
// Esc 27, Tab 9, or the control character the window system gave as the key's text.
// Enter and Backspace are left to the memo; Ctrl with Alt (AltGr on some keyboards)
// types an ordinary character.
std::optional<char> controlCodeOf(const QKeyEvent& event);

class ConsoleMemo : public platform::Memo {
public:
    ConsoleMemo(platform::Platform& platform, QWidget* parent) : platform::Memo(platform, parent), platform_(platform) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::Platform& platform_;
};

}  // namespace ui
