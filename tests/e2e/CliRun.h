#pragma once
// isdn-ta-cli run to its end by an end-to-end test: the native program or the Windows one
// under wine, with every COM slot the test does not map pointed where no TA can be, so that
// a search never reaches this machine's own ports.

#include "Harness.h"

#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;
    std::string out;  // what the program printed
};

struct CliProgram {
    std::vector<std::string> command;                  // the program, and what starts it
    std::function<std::string(int com)> unmappedSlot;  // where COM<com> points unless env maps it
};

// Starts program with args.
std::unique_ptr<Child> startCliProgram(const CliProgram& program, const std::vector<std::string>& args,
                                       std::vector<std::string> env);
// Waits for a started program to end (killed after limit: status -1).
CliRun finishCli(Child& cli, std::chrono::milliseconds limit);
// Runs program with args to its end; meanwhile runs while it does.
CliRun runCliProgram(const CliProgram& program, const std::vector<std::string>& args, std::chrono::milliseconds limit,
                     std::vector<std::string> env, const std::function<void(Child&)>& meanwhile = {});

// The JSON report a run printed.
QJsonObject json(const CliRun& run);
// The first entry of a JSON report's "ports".
QJsonObject firstPort(const CliRun& run);
// The entry of report's "ports" for port (a failure of the test if there is none).
QJsonObject portEntry(const QJsonObject& report, const std::string& port);
std::string text(const QJsonValue& value);
