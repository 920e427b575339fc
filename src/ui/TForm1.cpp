// The window object: construction, the status line, message boxes, repaint and the
// fixed client size. The design itself is in Design.cpp, the wiring in Events.cpp, what
// the session reports in View.cpp.

#include "ui/TForm1.h"

#include <QRegion>
#include <QResizeEvent>

TForm1::TForm1(platform::Platform& platform, const QStringList& args, QWidget* parent)
    : QWidget(parent), Session(platform, *this, this), platform_(platform), args_(args) {
    CreateControls();
    ConnectEvents();
    LoadStartupStatusTexts();
    // The scan begins with the window: Timer1 is enabled from the start.
    Session.StartScan();
    platform_.dispatch([this] { FormCreate(); });
}

TForm1::~TForm1() {
    FormDestroy();
    // The platform may outlive the window: its words must not call into it.
    platform_.setShownWords({});
}

void TForm1::ShowStatus(const QString& text) {
    Panel14->setText(text);
    platform_.statusShown(text);
}

void TForm1::MessageDlg(const QString& text, platform::BoxKind kind) { platform_.showMessage(kind, text); }

void TForm1::RepaintNow() {
    platform_.repaintNow([this] { repaint(); });
}

void TForm1::RepaintProgressNow() {
    QRegion region;
    for (QWidget* w : {static_cast<QWidget*>(Panel14), static_cast<QWidget*>(Progress)})
        region += QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    platform_.repaintNow([this, &region] { repaint(region); });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    platform_.dispatch([this] { FormResize(); });
}
