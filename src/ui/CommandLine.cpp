// The command line: AUTOOFF, DEBUG, FILE=, IFILE=, TYPE=1..4 and CHINESE, compared without
// regard to ASCII letter case. Each argument is cut to 80 characters first.

#include "core/Convert.h"
#include "ui/TForm1.h"

namespace {

bool equalsOption(const QString& arg, const char* option) {
    return arg.compare(QLatin1String(option), Qt::CaseInsensitive) == 0;
}

bool startsWithOption(const QString& arg, const char* prefix) {
    return arg.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

}  // namespace

void TForm1::GetParamStr() {
    for (const QString& fullArg : args_) {
        const QString arg = fullArg.left(TextCut);

        if (equalsOption(arg, "AUTOOFF")) Session.SkipStartScan();
        if (equalsOption(arg, "DEBUG")) DebugMode = 1;
        if (startsWithOption(arg, "FILE=")) Edit1->setText(arg.mid(5));
        if (startsWithOption(arg, "IFILE=")) Edit2->setText(arg.mid(6));
        if (startsWithOption(arg, "TYPE=")) {
            const int type = StrToInt(arg.mid(5));
            if (const std::optional<UpgradeType> chosen = upgradeTypeOf(type)) Session.setUpgradeType(*chosen);
        }
        if (equalsOption(arg, "CHINESE")) ChangeLanguage();
    }
}
