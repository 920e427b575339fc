/*
 * Appends what one read of descriptor 0 yields, at most 4096 bytes; end and error both return
 * false.
 */
#include "platform/Stdin.h"

#ifdef _WIN32
#include <io.h>
#define read _read
#else
#include <unistd.h>
#endif

namespace platform {

bool readStandardInput(QByteArray& appendTo) {
    char chunk[4096];
    const auto n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) return false;
    appendTo.append(chunk, int(n));
    return true;
}

}  // namespace platform
