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

void TForm1::Edit1DblClick() {
    // The filter and default extension stay as the design loaded them.
    OpenDialog1.filterIndex = UpgradeFilterIndex;
    OpenDialog1.fileName = QStringLiteral("*.abs");
    OpenDialog1.title = QStringLiteral("Upgrade File");
    if (const std::optional<QString> chosen = platform().runOpenDialog(OpenDialog1)) Edit1->setText(*chosen);
}

void TForm1::Edit2DblClick() {
    OpenDialog1.filterIndex = InitFilterIndex;
    OpenDialog1.fileName = QStringLiteral("*.abs");
    OpenDialog1.title = QStringLiteral("Init File");
    if (const std::optional<QString> chosen = platform().runOpenDialog(OpenDialog1)) Edit2->setText(*chosen);
}
