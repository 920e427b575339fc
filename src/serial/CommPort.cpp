/*
 * Wraps one serial backend obtained from the host and guards it: operations on a closed port do
 * nothing or return zero or false. Outgoing bytes pass the tap and then the backend; incoming
 * bursts pass the tap and then reach the receive handler through the host's dispatch.
 */
#include "serial/CommPort.h"

namespace platform {

CommPort::CommPort(Host& host) : host_(host), backend_(host.createSerial()) {
    backend_->setDeliverySink([this](const QByteArray& bytes) {
        if (bytes.isEmpty()) return;
        if (tap_) tap_(Direction::Received, bytes);
        // Tested after the tap, so a burst that arrives with no handler installed is still logged
        // before it is dropped.
        if (!receive_) return;
        // QByteArray keeps a zero byte after its last counted byte.
        host_.dispatch([&] { receive_(bytes.constData(), int(bytes.size())); });
    });
    // The lambda refers to reason, so dispatch must be done with it before this sink returns; the
    // receive sink relies on the same.
    backend_->setLineLostSink([this](const QString& reason) {
        if (lineLost_) host_.dispatch([&] { lineLost_(reason); });
    });
}

CommPort::~CommPort() { ClosePort(); }

bool CommPort::OpenPort() {
    if (backend_->isOpen()) return false;
    return backend_->open(Port);
}

void CommPort::ClosePort() {
    if (backend_->isOpen()) backend_->close();
}

QString CommPort::OpenError() const { return backend_->openError().text; }

SerialError CommPort::OpenFailure() const { return backend_->openError(); }

bool CommPort::IsOpen() const { return backend_->isOpen(); }

bool CommPort::WriteData(const char* data, int count) {
    // Refused bytes never reach the tap; true means handed to the backend, not yet sent.
    if (!backend_->isOpen() || backend_->lineLost() || count <= 0) return false;
    const QByteArray bytes(data, count);
    if (tap_) tap_(Direction::Sent, bytes);
    backend_->write(bytes);
    return true;
}

void CommPort::PurgeInput() {
    if (backend_->isOpen()) backend_->purgeInput();
}

void CommPort::PurgeOutput() {
    if (backend_->isOpen()) backend_->purgeOutput();
}

void CommPort::WaitMs(int ms) { host_.holdMs(ms); }

bool CommPort::LineLost() const { return backend_->isOpen() && backend_->lineLost(); }

QString CommPort::LineLostReason() const { return LineLost() ? backend_->lineLostReason() : QString(); }

int CommPort::OutQueueCount() { return backend_->isOpen() ? backend_->outQueueCount() : 0; }

qint64 CommPort::UntakenCount() { return backend_->isOpen() ? backend_->untakenBytes() : 0; }

QByteArray lineErrorText(quint32 errorWord) {
    // Put together as bytes: it is delivered in place of received bytes.
    constexpr quint32 Frame = 8, Overrun = 2, Parity = 4;
    QByteArray names;
    const auto name = [&names](const char* word) {
        if (!names.isEmpty()) names += " and ";
        names += word;
    };
    if (errorWord == 0) name("NULL Error");
    if (errorWord & Frame) name("CE_FRAME");
    if (errorWord & Overrun) name("CE_OVERRUN");
    if (errorWord & Parity) name("CE_RXPARITY");
    // Any bit outside the three known ones adds this name once: 9 (8 + 1) gives "Comm Event:
    // CE_FRAME and EV_ERR Unknown EvtMask, EvtMask = 9".
    if (errorWord & ~(Frame | Overrun | Parity)) name("EV_ERR Unknown EvtMask");
    return "Comm Event: " + names + ", EvtMask = " + QByteArray::number(errorWord);
}

}  // namespace platform
