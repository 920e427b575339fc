/*
 * Runs ser2net as a child process that serves one serial device on two loopback TCP ports. The
 * constructor picks the ports, writes them into a configuration in the given directory, starts the
 * program on it and polls the raw port until it accepts. A caller checks ready() before using the
 * addresses, and stop() ends the process.
 */
#include "Ser2net.h"

#include <QStandardPaths>
#include <QString>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    return addr;
}

}  // namespace

// Searches PATH first, then the sbin directories, which an ordinary user's PATH often lacks. An
// empty result means neither search found it.
std::string ser2netOrSkip() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found.toStdString();
}

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which one.
// The socket is closed so that ser2net can bind that port itself.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool connects(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

Ser2net::Ser2net(const std::string& program, const std::string& dir, const std::string& device)
    : rfc2217Port_(freePort()), rawPort_(freePort()) {
    const std::string config = dir + "/ser2net.yaml";
    std::ofstream(config) << "connection: &rfc2217\n"
                             "    accepter: telnet(rfc2217),tcp,127.0.0.1,"
                          << rfc2217Port_ << "\n    connector: serialdev," << device
                          << ",115200n81,local\n    options:\n      chardelay: false\n"
                             "connection: &raw\n"
                             "    accepter: tcp,127.0.0.1,"
                          << rawPort_ << "\n    connector: serialdev," << device << ",115200n81,local\n"
                          << "    options:\n      chardelay: false\n";
    // -n: in the foreground; -d: log to standard error; -c: this configuration only.
    child_ = std::make_unique<Child>(std::vector<std::string>{program, "-n", "-d", "-c", config}, std::vector<std::string>{});
    // Ready once the raw listener takes a connection.
    const auto deadline = steady_clock::now() + seconds(30);
    // Tries about every 100 ms. If 30 seconds pass without a connection, ready_ stays false and
    // the constructor still returns normally.
    while (steady_clock::now() < deadline) {
        if (connects(rawPort_)) {
            ready_ = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    std::this_thread::sleep_for(milliseconds(300));  // the probe's connection is let go
}

// SIGKILL cannot be caught, so the wait is only for the process to end.
void Ser2net::stop() {
    if (child_) ::kill(child_->pid(), SIGKILL);
    if (child_) child_->waitExit(seconds(10));
}
