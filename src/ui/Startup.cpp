// Start-up, end and the fixed window size.
//
// FormCreate: state -> command line -> design layout saved -> language -> layout of the
// mode -> gauge for the port scan -> debug console -> MsgStartup. Timer1 is enabled by the
// design, so the port scan begins with its first tick 100 ms later.

#include "ui/TForm1.h"
#include "wording/SessionWords.h"

#include <algorithm>

namespace {
constexpr int ScanPortCount = 8;
}

void TForm1::FormCreate() {
    // The notebook's size is taken first: if a later step fails, FormResize must still
    // keep the window at that size rather than shrink it to nothing.
    BaseHeight = TabUpGrade->height();
    BaseWidth = TabUpGrade->width();

    // The session starts from its own state: upgrade mode 2, nothing found, the scan
    // from COM1 (the command line may change the last two).
    DebugMode = 0;

    LimitSettingInputs();
    GetParamStr();

    Edit1Left = Edit1->x();
    ProgressLeft = Progress->x();
    ProgressWidth = Progress->width();
    Edit1Width = Edit1->width();
    ComPortLeft = ComPort->x();

    ApplyStartupLanguage();

    const UpgradeType type = Session.upgradeType();
    if (viaUpgradeProcedure(type)) {
        // The INIT file row is not used by these modes: the progress row takes its place.
        Label2->hide();
        Edit2->hide();
        Progress->move(Progress->x(), Edit2->y());
        Label4->move(Label4->x(), Label2->y());
    }

    BaseHeight = TabUpGrade->height();
    BaseWidth = TabUpGrade->width();
    setFixedSize(BaseWidth, BaseHeight);

    Progress->setMaxValue(ScanPortCount);

    if (DebugMode > 0) {
        Memo1->show();
        if (type == UpgradeType::LoaderTransfer) ListBox2->show();
        if (type == UpgradeType::UpgradeProcedure) ListBox3->show();
        if (type == UpgradeType::WaitingProcedure) ListBox4->show();
    }

    ShowStatus(wording::statusText(*statusLanguage_, {StatusMoment::Startup}));
}

void TForm1::FormDestroy() {
    // Nothing of the session may act on the controls while they go: its job ends and its
    // port closes now. Its blocks go with it.
    Session.Close();
}

void TForm1::FormResize() {
    if (BaseWidth <= 0 || BaseHeight <= 0) return;
    if (width() != BaseWidth || height() != BaseHeight) resize(BaseWidth, BaseHeight);
}
