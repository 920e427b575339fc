// Start-up, end and the fixed window size.
//
// FormCreate: state -> command line -> design layout saved -> language -> layout of the
// mode -> gauge for the port scan -> debug console -> MsgStartup. Timer1 is enabled by the
// design, so the port scan begins with its first tick 100 ms later.

#include "ui/TForm1.h"

#include <algorithm>

namespace {
constexpr int ScanPortCount = 8;
}

void TForm1::FormCreate() {
    // The notebook's size is taken first: if a later step fails, FormResize must still
    // keep the window at that size rather than shrink it to nothing.
    BaseHeight = TabUpGrade->height();
    BaseWidth = TabUpGrade->width();

    CancelRequested = 0;
    RxCount = 0;
    RxBuf.assign(RxBufSize, 0);
    LineBuf.assign(LineBufSize, 0);
    CmdBuf.assign(CmdBufSize, 0);
    WorkMode = 2;
    ModemFound = 0;
    StepIndex = 0;
    DebugMode = 0;
    ScanPort = 0;

    LimitSettingInputs();
    GetParamStr();

    Edit1Left = Edit1->x();
    ProgressLeft = Progress->x();
    ProgressWidth = Progress->width();
    Edit1Width = Edit1->width();
    ComPortLeft = ComPort->x();

    ApplyStartupLanguage();

    if (WorkMode == 2 || WorkMode == 3) {
        // The INIT file row is not used by these modes: the progress row takes its place.
        Label2->hide();
        Edit2->hide();
        Progress->move(Progress->x(), Edit2->y());
        Label4->move(Label4->x(), Label2->y());
    }

    GotData = 0;
    StepDone = 1;
    StepTimedOut = 0;

    BaseHeight = TabUpGrade->height();
    BaseWidth = TabUpGrade->width();
    setFixedSize(BaseWidth, BaseHeight);

    Progress->setMaxValue(ScanPortCount);

    if (DebugMode > 0) {
        Memo1->show();
        if (WorkMode == 1) ListBox2->show();
        if (WorkMode == 2) ListBox3->show();
        if (WorkMode == 3) ListBox4->show();
    }

    ShowStatus(StatusText.MsgStartup);
}

void TForm1::FormDestroy() {
    // The blocks go with the window; the port is closed if a scan had opened it.
    std::vector<char>().swap(RxBuf);
    std::vector<char>().swap(LineBuf);
    std::vector<char>().swap(CmdBuf);
    if (PortOpened == 1) Comm1.ClosePort();
}

void TForm1::FormResize() {
    if (BaseWidth <= 0 || BaseHeight <= 0) return;
    if (width() != BaseWidth || height() != BaseHeight) resize(BaseWidth, BaseHeight);
}
