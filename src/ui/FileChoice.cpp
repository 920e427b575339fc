// The choice of the upgrade and INIT files.
//
//   Edit1 double-click / SpeedButton2 -> open-file dialog ("*.abs", filter 3) -> Edit1
//   Edit2 double-click                -> open-file dialog ("*.abs", filter 2) -> Edit2
// No timer takes part.

#include "ui/TForm1.h"

namespace {

constexpr int UpgradeFilterIndex = 3;  // the blank third filter entry
constexpr int InitFilterIndex = 2;     // "All file"

}  // namespace

QString TForm1::OpenDialogFilter() const {
    return Words(&i18n::ProgramTexts::FilterUpgradeFile) + QLatin1String("|*.abs|") +
           Words(&i18n::ProgramTexts::FilterAllFiles) + QLatin1String("|*.*| | ");
}

void TForm1::Edit1DblClick() {
    // The default extension stays as the design loaded it; the filters are named in the
    // language shown.
    OpenDialog1.filter = OpenDialogFilter();
    OpenDialog1.filterIndex = UpgradeFilterIndex;
    OpenDialog1.fileName = QStringLiteral("*.abs");
    OpenDialog1.title = Words(&i18n::ProgramTexts::UpgradeFileTitle);
    if (const std::optional<QString> chosen = platform().runOpenDialog(OpenDialog1)) Edit1->setText(*chosen);
}

void TForm1::Edit2DblClick() {
    OpenDialog1.filter = OpenDialogFilter();
    OpenDialog1.filterIndex = InitFilterIndex;
    OpenDialog1.fileName = QStringLiteral("*.abs");
    OpenDialog1.title = Words(&i18n::ProgramTexts::InitFileTitle);
    if (const std::optional<QString> chosen = platform().runOpenDialog(OpenDialog1)) Edit2->setText(*chosen);
}
