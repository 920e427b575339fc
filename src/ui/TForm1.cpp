// The window object: construction, the status line, message boxes, repaint and the
// fixed client size. The design itself is in Design.cpp, the wiring in Events.cpp.

#include "ui/TForm1.h"

#include <QRegion>
#include <QResizeEvent>

void FormTimer::tick() {
    if (handler_) (form_.*handler_)();
}

TForm1::TForm1(platform::Platform& platform, const QStringList& args, QWidget* parent)
    : QWidget(parent),
      Timer1(platform, *this, 100, true, &TForm1::Timer1Timer),
      Timer2(platform, *this, 800, false, &TForm1::Timer2Timer),
      Timer3(platform, *this, 1000, false, &TForm1::Timer3Timer),
      Comm1(platform),
      platform_(platform),
      args_(args) {
    CreateControls();
    ConnectEvents();
    Comm1.setReceiveHandler([this](const char* buffer, int length) { Deliver(buffer, length); });
    platform_.dispatch([this] { FormCreate(); });
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::Deliver(const char* buffer, int length) {
    const ReceiveHandler handler = OnReceiveData;
    if (handler) (this->*handler)(buffer, length);
}

void TForm1::ShowStatus(const QString& text) {
    Panel14->setText(text);
    platform_.statusShown(text);
}

void TForm1::MessageDlg(const QString& text, platform::BoxKind kind) { platform_.showMessage(kind, text); }

void TForm1::RepaintNow() { platform_.repaintNow(this); }

void TForm1::RepaintProgressNow() {
    QRegion region;
    for (QWidget* w : {static_cast<QWidget*>(Panel14), static_cast<QWidget*>(Progress)})
        region += QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    platform_.repaintRegionNow(this, region);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    platform_.dispatch([this] { FormResize(); });
}
