// The command line: AUTOOFF, DEBUG, FILE=, IFILE=, TYPE=1..4 and CHINESE, compared without
// regard to the letter case of ASCII letters only (sameTextAscii). Each argument is cut to
// 80 characters first.

#include "core/Convert.h"
#include "ui/TForm1.h"

void TForm1::GetParamStr() {
    for (const QString& fullArg : args_) {
        const QString arg = fullArg.left(TextCut);

        if (sameTextAscii(arg, u"AUTOOFF")) Session.SkipStartScan();
        if (sameTextAscii(arg, u"DEBUG")) DebugMode = 1;
        if (startsWithAscii(arg, u"FILE=")) Edit1->setText(arg.mid(5));
        if (startsWithAscii(arg, u"IFILE=")) Edit2->setText(arg.mid(6));
        if (startsWithAscii(arg, u"TYPE=")) {
            const int type = StrToInt(arg.mid(5));
            if (const std::optional<UpgradeType> chosen = upgradeTypeOf(type)) Session.setUpgradeType(*chosen);
        }
        if (sameTextAscii(arg, u"CHINESE")) ChangeLanguage();
    }
}
