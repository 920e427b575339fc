// Every event of the window wired to its handler, in one place.

#include "ui/TForm1.h"

void TForm1::ConnectEvents() {
    Label1->OnClick = [this] { Label1Click(); };
    SpeedButton1->OnClick = [this] { Label1Click(); };
    SpeedButton2->OnClick = [this] { Edit1DblClick(); };
    Edit1->OnDblClick = [this] { Edit1DblClick(); };
    Edit2->OnDblClick = [this] { Edit2DblClick(); };
    UPGRADE->OnClick = [this] { UPGRADEClick(); };
    Cancel->OnClick = [this] { CancelClick(); };
    Memo1->OnKeyPress = [this](char key) { Memo1KeyPress(key); };
    Language->OnChange = [this] { LanguageChange(); };
    CountryType->OnChange = [this] { CountryTypeChange(); };
    SetPots->OnClick = [this] { SetPotsClick(); };
    Button3->OnClick = [this] { Button2Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    Button1->OnClick = [this] { Button1Click(); };
    // Typing limits follow the texts: an MSN's room is what its SAD leaves, and back.
    for (QLineEdit* box : {static_cast<QLineEdit*>(SPID1), static_cast<QLineEdit*>(SPID2), DialS->lineEdit(),
                           static_cast<QLineEdit*>(MSN1), static_cast<QLineEdit*>(SAD1), static_cast<QLineEdit*>(MSN2),
                           static_cast<QLineEdit*>(SAD2), static_cast<QLineEdit*>(MSN3), static_cast<QLineEdit*>(SAD3),
                           static_cast<QLineEdit*>(MSN4), static_cast<QLineEdit*>(SAD4)})
        if (box) connect(box, &QLineEdit::textChanged, this, [this] { LimitSettingInputs(); });
    // The session reads the file boxes when its transfer steps come, as they stand then,
    // from the start: the design's INIT file name was put in Edit2 before this wiring.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Session.setUpgradeFile(text); });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) { Session.setInitFile(text); });
    Session.setUpgradeFile(Edit1->text());
    Session.setInitFile(Edit2->text());
}
