#pragma once
// The platform layer: what the window's logic needs of its surroundings (time, timers,
// message boxes, the open-file dialog, repaint, the user's language, serial ports).
// Its backends: QtCorePlatform (real time, no widgets), QtPlatform (the program: Qt
// Core's plus message boxes and dialogs) and VirtualPlatform (tests, virtual time).
// Nothing outside src/platform/ and src/serial/ (the serial ports) talks to the operating
// system. This header needs no widgets, so code that only talks to a TA links without Qt
// Widgets or Qt Gui; the TA session itself sees only the Host it derives from (Host.h):
// no box, no dialog.

#include "platform/Host.h"
#include "serial/SerialBackend.h"

// The session is built on the Host alone: a box or a dialog is its front end's to show.
#ifdef ISDN_SESSION_SOURCES
#error "the TA session sees the Host (platform/Host.h), not the window's Platform"
#endif

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// The words the platform shows of its own, given by the window in its language: the
// titles of the boxes, and the text of an error that ends a handler (nullptr: an error of
// unknown kind). Unset, the titles are English and an error shows its what().
struct ShownWords {
    QString errorTitle = QStringLiteral("Error");
    QString warningTitle = QStringLiteral("Warning");
    std::function<QString(const std::exception* error)> errorText;
};

struct OpenDialogSettings {
    QString filter;       // "Name|pattern|Name|pattern..."
    int filterIndex = 1;  // 1-based, as the dialog counts its filter pairs
    QString fileName;
    QString title;
    QString defaultExt;
};


// The host the session runs on (Host.h) and what a window needs beside it.
class Platform : public Host {
public:
    ~Platform() override = default;

    // Modal box with one OK button; a CR in the text breaks the line.
    virtual void showMessage(BoxKind kind, const QString& text) = 0;
    // Modal open-file dialog; the chosen full path, or nothing when cancelled.
    virtual std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) = 0;
    // Runs paint (which repaints a widget, or part of one) at once, before returning: the
    // window shows its progress while a handler holds its thread. A window backend may
    // skip a call that comes within a frame of the last paint (QtPlatform).
    virtual void repaintNow(const std::function<void()>& paint) = 0;
    // The user's language as a Windows language identifier.
    virtual quint16 userLanguageId() = 0;
    // Told of every text put into the status line (tests keep them in order).
    virtual void statusShown(const QString& /*text*/) {}
    // The single dispatch point: runs an event handler and catches any exception; its
    // text goes to a modal error box and the handler ends there.
    void dispatch(const std::function<void()>& handler) final;

    // The words of the boxes, set whenever the window's language changes.
    void setShownWords(ShownWords words) { words_ = std::move(words); }
    const ShownWords& shownWords() const { return words_; }

private:
    ShownWords words_;
};

}  // namespace platform
