#pragma once
// ser2net 4 serving one device (a pseudo-terminal) through an RFC 2217 listener on a free
// port of 127.0.0.1, from a configuration generated for it: the network side of the
// benchmarks that measure a job over the network beside the same job on a local port.
// Qt Core and POSIX only (the command-line benchmarks have no window).

#include "ProcessSupport.h"

#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Ser2net {
public:
    // The ser2net program (also where only root's PATH has it); empty when not installed.
    static std::string program() {
        QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
        return found.toStdString();
    }

    // Ready once the listener takes a connection (within 10 s). chardelay is off: by
    // default ser2net holds what the device says back until the line has been quiet for a
    // while, which every answer would pay for.
    explicit Ser2net(const std::string& device) {
        const std::string ser2net = program();
        if (ser2net.empty() || !dir_.isValid()) return;
        port_ = freePort();
        const std::string config = dir_.filePath(QStringLiteral("ser2net.yaml")).toStdString();
        std::ofstream(config) << "connection: &ta\n    accepter: telnet(rfc2217),tcp,127.0.0.1," << port_
                              << "\n    connector: serialdev," << device << ",115200n81,local\n"
                              << "    options:\n      chardelay: false\n";
        // -n: in the foreground; -d: log to standard error; -c: this configuration only.
        pid_ = spawn({ser2net, "-n", "-d", "-c", config}, "/dev/null", "/dev/null");
        for (const double end = monoMs() + 10000; pid_ > 0 && monoMs() < end; usleep(50000))
            if (connects()) {
                usleep(300000);  // the probe's connection is let go
                ready_ = true;
                break;
            }
    }
    ~Ser2net() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitFor(pid_);
    }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    bool ready() const { return ready_; }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

private:
    static int freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }
    bool connects() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port_));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};
