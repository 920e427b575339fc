#pragma once
// The simulated TA: bytes in, bytes out with the time they leave the TA. It speaks the
// dialogue of docs/ta-dialogue.md: command echo, identification, settings queries and
// commands, and the upgrade procedure with its firmware transfer. No clock of its own:
// every call says what time it is, and every answer carries its absolute time.

#include "model/FirmwareReceiver.h"
#include "model/Settings.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Output {
    int64_t atMs;  // absolute time at which the bytes leave the TA
    std::string bytes;
};

struct TaOptions {
    std::string model = "KPX7710";
    std::string version = "ISDN TA KPX7710 V2.27";
    std::string stateFile;  // where AT&W0&W1 stores the settings; empty: kept in memory only
    bool silent = false;        // never answers
    bool errorAll = false;      // echo, then ERROR to everything
    bool garbage = false;       // non-ASCII noise to every line, no OK
    bool dollarPrompt = false;  // ATUPG answers with "$" and skips the erase question
    bool inUpgrade = false;     // starts waiting inside its upgrade procedure
    // The firmware it restarts with after a transfer brings the factory settings: current
    // and stored copy (and the state file) are the defaults from then on.
    bool defaultsAfterUpgrade = false;
    int replyDelayMs = 10;
    int eraseMs = 1500;
    int resetMs = 1500;
    int hangupAfterLines = -1;  // >= 0: ask for a hang-up after that many firmware lines
    // A TA that stops taking bytes for a while, so that the sender's side of the line fills
    // up: after that many firmware records of each transfer (>= 0), and once after the
    // first command that begins with stallAfter. stallMs 0: the stall lasts for good.
    int stallAfterLines = -1;
    std::optional<std::string> stallAfter;
    int stallMs = 0;
    // Set: every firmware record is answered with this text and CR LF, as real TAs do.
    std::optional<std::string> lineAnswer;
    // Talks without pause: flood() hands out an endless stream of filler lines.
    bool flood = false;
    // Commands that begin with one of these are echoed and answered ERROR, and change
    // nothing (a store the TA refuses, a setting it does not take).
    std::vector<std::string> refuse;
    // Commands that begin with one of these are echoed and never answered.
    std::vector<std::string> ignore;
};

class TaModel {
public:
    enum class Phase {
        Command,         // AT commands
        UpgradeQuestion, // inside the upgrade procedure, waiting for Y or N
        Receiving,       // every line is a firmware record
        ResetQuestion,   // file complete, waiting for Y or N to restart
    };

    // Longest command line kept; later characters of the line are dropped.
    static constexpr std::size_t MaxCommandLength = 256;
    static constexpr std::size_t NoiseBytes = 16;

    explicit TaModel(TaOptions options);

    std::vector<Output> receive(std::string_view bytes, int64_t nowMs);

    bool hangupRequested() const { return hangup_; }

    // Whether the TA reads its line at that time: not during a stall. Bytes handed to
    // receive() are taken all the same: they were read before the stall began.
    bool reading(int64_t nowMs) const { return nowMs >= stallEndsAtMs_; }
    // The end of the latest stall; NeverMs for a stall for good.
    int64_t stallEndsAtMs() const { return stallEndsAtMs_; }
    static constexpr int64_t NeverMs = std::numeric_limits<int64_t>::max();
    // Stalls begun since the model was made, and when the latest began.
    int stallsBegun() const { return stallsBegun_; }
    int64_t stallBeganAtMs() const { return stallBeganAtMs_; }
    // Every byte of the latest firmware transfer.
    const std::string& firmwareReceived() const { return firmware_.received(); }
    int firmwareLines() const { return firmware_.lines(); }
    int firmwareErrors() const { return firmware_.errors(); }
    // The latest transfer has received its end record.
    bool transferEnded() const { return firmware_.ended(); }
    // Transfers that have received their end record since the model was made.
    int transfersEnded() const { return transfersEnded_; }

    // The next count bytes of the flood, where the previous call left off; empty unless
    // the flood is on. FloodLine is one line of it, the digits counting the lines.
    std::string flood(std::size_t count);
    static constexpr std::string_view FloodLine =
        "flood 00000000 ...............................................\r\n";
    static constexpr std::size_t FloodNumberAt = 6;
    static constexpr std::size_t FloodNumberDigits = 8;
    std::string currentVersion() const { return version_; }

    Phase phase() const { return phase_; }
    bool echoOn() const { return echo_; }
    const TaSettings& settings() const { return current_; }
    const TaSettings& storedSettings() const { return stored_; }

private:
    void takeByte(char c, int64_t now, std::vector<Output>& out);
    void takeLine(const std::string& line, int64_t now, std::vector<Output>& out);
    void commandLine(const std::string& line, int64_t now, std::vector<Output>& out);
    void upgradeQuestionLine(const std::string& line, int64_t now, std::vector<Output>& out);
    void resetQuestionLine(const std::string& line, int64_t now, std::vector<Output>& out);

    // Runs one AT command; false for ERROR. Fills the answer lines.
    bool execute(const std::string& command, std::vector<std::string>& lines);
    bool query(const std::string& command, std::vector<std::string>& lines) const;
    bool set(const std::string& command);

    void announceUpgrade(int64_t now, std::vector<Output>& out);
    void startTransfer();
    void stall(int64_t now);
    void restart(int64_t now, bool loadNewFirmware, std::vector<Output>& out);

    // Queues bytes no earlier than anything queued before; returns their time.
    int64_t queueOutput(std::vector<Output>& out, int64_t atMs, std::string bytes);
    std::string noise();

    TaOptions options_;
    Phase phase_ = Phase::Command;
    bool echo_ = true;
    bool hangup_ = false;
    std::string version_;
    std::string line_;
    int64_t deafUntilMs_ = 0;  // erasing or restarting: input is lost until then
    int64_t lastOutMs_ = 0;
    int transfersEnded_ = 0;
    int64_t stallEndsAtMs_ = std::numeric_limits<int64_t>::min();
    int64_t stallBeganAtMs_ = 0;
    int stallsBegun_ = 0;
    bool transferStalled_ = false;  // the current transfer has had its stall
    bool commandStalled_ = false;   // the stall after a command comes once per model
    uint64_t floodLines_ = 0;    // lines of the flood begun so far
    std::size_t floodAt_ = 0;    // bytes of the current flood line handed out
    std::string floodLine_;
    uint32_t noiseState_ = 0x2545F491u;
    TaSettings current_;
    TaSettings stored_;
    FirmwareReceiver firmware_;
};

}  // namespace sim
