/*
 * Starts a command-line program as a child process, collects its output lines into one string and
 * reads that as a JSON report. Starting and finishing are separate steps, so a test can have
 * several programs running at once.
 */
#include "CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

std::unique_ptr<Child> startCliProgram(const CliProgram& program, const std::vector<std::string>& args,
                                       std::vector<std::string> env) {
    const std::vector<std::string> given = env;
    for (int n = 1; n <= 8; ++n) {
        // The "=" ends the name: "ISDN_TA_COM1=" does not match an entry for "ISDN_TA_COM10=".
        const std::string name = "ISDN_TA_COM" + std::to_string(n) + "=";
        bool mapped = false;
        for (const std::string& kv : given) mapped = mapped || kv.rfind(name, 0) == 0;
        if (!mapped) env.push_back(name + program.unmappedSlot(n));
    }
    std::vector<std::string> argv = program.command;
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Child>(argv, env);
}

CliRun finishCli(Child& cli, std::chrono::milliseconds limit) {
    CliRun run;
    run.status = cli.waitExit(limit);
    // Must come before lines() is copied, which holds only what has been read so far.
    cli.expect("\x01 never printed", std::chrono::milliseconds(500));  // what is still in the pipe
    for (const std::string& line : cli.lines()) run.out += line + '\n';
    return run;
}

CliRun runCliProgram(const CliProgram& program, const std::vector<std::string>& args, std::chrono::milliseconds limit,
                     std::vector<std::string> env, const std::function<void(Child&)>& meanwhile) {
    const std::unique_ptr<Child> cli = startCliProgram(program, args, std::move(env));
    // Runs on this thread, so limit starts counting only once it has returned.
    if (meanwhile) meanwhile(*cli);
    return finishCli(*cli, limit);
}

QJsonObject json(const CliRun& run) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    // Does not end the test: the caller gets an empty object, whose lookups give defaults.
    EXPECT_TRUE(doc.isObject()) << run.out;
    return doc.object();
}

QJsonObject firstPort(const CliRun& run) { return json(run)["ports"].toArray().first().toObject(); }

QJsonObject portEntry(const QJsonObject& report, const std::string& port) {
    for (const QJsonValue& entry : report["ports"].toArray())
        if (entry["port"].toString().toStdString() == port) return entry.toObject();
    ADD_FAILURE() << "no report entry for " << port;
    return {};
}

// A null, missing or non-string value gives "", the same as an empty string.
std::string text(const QJsonValue& value) { return value.toString().toStdString(); }
