/*
 * Feeds the receiver from a notifier that is context's child: call it on context's thread;
 * destroying context ends the reading.
 */
#include "platform/Stdin.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace platform {

void watchStandardInput(QObject* context, std::function<void(const QByteArray& chunk)> receive) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, receive = std::move(receive)] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // A descriptor at its end stays readable, so a notifier left enabled would fire
            // without pause.
            notifier->setEnabled(false);  // end of input: nothing more to read
            return;
        }
        receive(QByteArray(chunk, int(n)));
    });
}

}  // namespace platform
