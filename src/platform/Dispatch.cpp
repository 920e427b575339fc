#include "platform/Platform.h"

namespace platform {

void Platform::dispatch(const std::function<void()>& handler) {
    // The application's top-level error handler: no exception crosses the event loop.
    try {
        handler();
    } catch (const std::exception& e) {
        showMessage(BoxKind::Error, words_.errorText ? words_.errorText(&e) : QString::fromUtf8(e.what()));
    } catch (...) {
        // Nothing is known of it but that it came: the window names it in its language,
        // a program without a window's words (isdn-ta-cli) in English.
        showMessage(BoxKind::Error, words_.errorText ? words_.errorText(nullptr) : QStringLiteral("Unknown error"));
    }
}

}  // namespace platform
