#pragma once
// ser2net for the end-to-end tests: one RFC 2217 and one raw TCP listener on free ports of
// 127.0.0.1, from a generated ser2net 4 configuration, over a pseudo-terminal.

#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// The ser2net program, or empty: the caller skips, or fails under CI=true.
std::string ser2netOrSkip();

#define REQUIRE_SER2NET(path)                                                                       \
    const std::string path = ser2netOrSkip();                                                       \
    if (path.empty()) {                                                                             \
        const char* ci = std::getenv("CI");                                                         \
        if (ci && std::string(ci) == "true") FAIL() << "ser2net is not installed (package ser2net)"; \
        GTEST_SKIP() << "ser2net is not installed (package ser2net)";                               \
    }

// A TCP port on 127.0.0.1 that nothing listens on now.
int freePort();
// Whether something takes a connection on 127.0.0.1:port.
bool connects(int port);

class Ser2net {
public:
    Ser2net(const std::string& program, const std::string& dir, const std::string& device);
    bool ready() const { return ready_; }
    std::string rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_); }
    std::string raw() const { return "socket://127.0.0.1:" + std::to_string(rawPort_); }
    void stop();

private:
    int rfc2217Port_;
    int rawPort_;
    std::unique_ptr<Child> child_;
    bool ready_ = false;
};
