/*
 * Plays the TA's end of the line: bytes come in with the time they arrive, and answers go out as
 * bytes with the time they are due. receive() passes bytes to takeByte(), which either feeds the
 * firmware receiver or builds a line up to its CR, and takeLine() hands that line to the handler
 * of the current phase. The phases lead from commands through the erase question and the transfer
 * to the reset question, and restart() leads back to commands. No clock runs here: time moves only
 * by what the caller passes in.
 */
#include "model/TaModel.h"

#include "model/Dialogue.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Every line gets a line end before and after it, and the result brings its own, so one line "P=
// 6:Euro ISDN" with ok set becomes "\r\nP= 6:Euro ISDN\r\n\r\nOK\r\n".
std::string answerBytes(const std::vector<std::string>& lines, bool ok) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += text::LineEnd;
        bytes += line;
        bytes += text::LineEnd;
    }
    bytes += ok ? text::Ok : text::Error;
    return bytes;
}

// "P= 6:Euro ISDN" below 10, "P=12 Japan" from 10 on: the two forms the tool's reading
// of the code has to cope with.
std::string switchTypeLine(int code) {
    std::string line = "P=";
    if (code < 10) {
        line += ' ';
        line += static_cast<char>('0' + code);
        line += ':';
    } else {
        line += std::to_string(code);
        line += ' ';
    }
    line += switchTypeName(code);
    return line;
}

// Index of "ZI0".."ZO1" in a command such as "AT&ZI0?" or "AT&ZO1=..." (after "AT&").
int msnPairIndex(std::string_view name) {
    // The position found here also indexes TaSettings::msn, so the names and the pairs must stay
    // in the same order.
    for (std::size_t i = 0; i < MsnPairNames.size(); ++i) {
        if (name == MsnPairNames[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// version_ reads options_, not the parameter, which has been moved from by then; this needs
// options_ declared before version_ in the class.
TaModel::TaModel(TaOptions options) : options_(std::move(options)), version_(options_.version) {
    if (!options_.stateFile.empty()) {
        if (auto loaded = loadSettings(options_.stateFile)) {
            stored_ = *loaded;
        }
    }
    current_ = stored_;
    // Starts as if ATUPG had already been sent: the question is open, but its text has not been
    // put on the line.
    if (options_.inUpgrade) {
        phase_ = Phase::UpgradeQuestion;
    }
}

std::vector<Output> TaModel::receive(std::string_view bytes, int64_t nowMs) {
    std::vector<Output> out;
    if (options_.silent) {
        return out;
    }
    for (char c : bytes) {
        // The whole burst bears one time, so bytes that follow "Y" and its CR in the same burst
        // are dropped too once that answer has set a deaf time later than nowMs. A byte that comes
        // exactly at deafUntilMs_ is heard.
        if (nowMs < deafUntilMs_) {
            line_.clear();
            continue;
        }
        takeByte(c, nowMs, out);
    }
    return out;
}

void TaModel::takeByte(char c, int64_t now, std::vector<Output>& out) {
    if (phase_ == Phase::Receiving) {
        const int before = firmware_.lines();
        firmware_.feed(c);
        // The count moves when the receiver closes a record, which for a data record is at its CR
        // or at the "S" of the next one, so the answer may be due one byte after the last digit.
        if (options_.lineAnswer && firmware_.lines() > before) {
            queueOutput(out, now + options_.replyDelayMs, *options_.lineAnswer + std::string(text::LineEnd));
        }
        // With 0 the very first byte of the transfer sets the flag, before any record is complete.
        if (options_.hangupAfterLines >= 0 && firmware_.lines() >= options_.hangupAfterLines) {
            hangup_ = true;
        }
        // The flag limits this to one stall per transfer; the line count stays at or above the
        // limit for all later bytes and would otherwise begin a new stall with each.
        if (options_.stallAfterLines >= 0 && !transferStalled_ && firmware_.lines() >= options_.stallAfterLines) {
            transferStalled_ = true;
            stall(now);
        }
        // An end record closes at its last digit, so the phase changes before its line end has
        // come in.
        if (firmware_.ended()) {
            ++transfersEnded_;
            phase_ = Phase::ResetQuestion;
            queueOutput(out, now + options_.replyDelayMs,
                 std::string(text::DownloadCompleteHead) + std::to_string(firmware_.lines()) +
                     " lines, " + std::to_string(firmware_.errors()) +
                     std::string(text::DownloadCompleteTail));
        }
        return;
    }
    // The CR or LF left over from the end record belongs to the transfer and is kept with its
    // bytes. The first other byte ends this and starts the answer to the question.
    if (phase_ == Phase::ResetQuestion && firmware_.takeTrailing(c)) {
        return;
    }
    if (c == '\n') {
        return;
    }
    // The CR alone ends a line. line_ is emptied before the handler runs, so the next line starts
    // fresh whatever phase the handler moves to.
    if (c == '\r') {
        const std::string line = std::exchange(line_, {});
        takeLine(line, now, out);
        return;
    }
    // Characters past the limit are dropped, and the cut line is still carried out at its CR.
    if (line_.size() < MaxCommandLength) {
        line_ += c;
    }
}

void TaModel::takeLine(const std::string& line, int64_t now, std::vector<Output>& out) {
    switch (phase_) {
    case Phase::Command: commandLine(line, now, out); break;
    case Phase::UpgradeQuestion: upgradeQuestionLine(line, now, out); break;
    case Phase::ResetQuestion: resetQuestionLine(line, now, out); break;
    case Phase::Receiving: break;  // bytes go to the firmware receiver
    }
}

void TaModel::commandLine(const std::string& line, int64_t now, std::vector<Output>& out) {
    if (line.empty()) {
        return;
    }
    // The command is answered as it would be without the stall: answers already due go out
    // on time, only what comes after it stays on the line.
    if (options_.stallAfter && !commandStalled_ && startsWith(line, *options_.stallAfter)) {
        commandStalled_ = true;
        stall(now);
    }
    const int64_t answerAt = now + options_.replyDelayMs;
    // Stands before the echo, so in this mode noise is all that a command brings back.
    if (options_.garbage) {
        queueOutput(out, answerAt, noise());
        return;
    }
    // The echo goes out at once and without the reply delay, as one piece when the line is
    // complete. Refused and ignored commands are echoed too, since those checks come later.
    if (echo_) {
        queueOutput(out, now, line + '\r');
    }
    const auto startsWithAny = [&line](const std::vector<std::string>& prefixes) {
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    };
    if (options_.errorAll || startsWithAny(options_.refuse)) {
        queueOutput(out, answerAt, std::string(text::Error));
        return;
    }
    if (startsWithAny(options_.ignore)) return;
    if (line == "ATUPG") {
        announceUpgrade(answerAt, out);
        return;
    }
    std::vector<std::string> lines;
    const bool ok = execute(line, lines);
    queueOutput(out, answerAt, answerBytes(lines, ok));
}

bool TaModel::execute(const std::string& command, std::vector<std::string>& lines) {
    if (command == "AT" || command == "ATH3") {
        return true;
    }
    if (command == "ATZ") {
        current_ = stored_;
        return true;
    }
    if (command == "ATE0" || command == "ATE1") {
        echo_ = command == "ATE1";
        return true;
    }
    if (command == "AT&W0&W1") {
        // The file is written first, so a failed write answers ERROR and leaves stored_ as it was;
        // a later ATZ then still brings back the old values.
        if (!options_.stateFile.empty() && !saveSettings(options_.stateFile, current_)) {
            return false;
        }
        stored_ = current_;
        return true;
    }
    if (command.size() > 2 && command.back() == '?') {
        return query(command, lines);
    }
    if (command == "ATI0" || command == "ATI3") {
        lines.push_back(version_);
        return true;
    }
    if (command == "ATI5") {
        lines.push_back(options_.model);
        return true;
    }
    return set(command);
}

bool TaModel::query(const std::string& command, std::vector<std::string>& lines) const {
    if (command == "ATP?") {
        lines.push_back(switchTypeLine(current_.switchType));
    } else if (command == "ATSPID0?") {
        lines.push_back("SPID0=" + current_.spid0);
    } else if (command == "ATSPID1?") {
        lines.push_back("SPID1=" + current_.spid1);
    } else if (command == "ATSTBY?") {
        lines.push_back("STBY=" + std::to_string(current_.standbySeconds));
    } else if (command == "ATCODEC?") {
        lines.push_back(current_.muLaw ? "CODEC=U_LAW" : "CODEC=A_LAW");
    } else if (command == "AT&N?") {
        lines.push_back(current_.audio31k ? "&N=AUDIO 3.1K" : "&N=SPEECH");
    } else if (startsWith(command, "AT&") && command.size() == 7) {
        // "AT&ZI0?" has seven characters, and the three from index 3 are the name "ZI0"; the
        // answer is then "ZI0=<msn>,SAD=<sad>".
        const std::string name = command.substr(3, 3);
        const int pair = msnPairIndex(name);
        if (pair < 0) {
            return false;
        }
        const MsnPair& value = current_.msn[static_cast<std::size_t>(pair)];
        lines.push_back(name + "=" + value.msn + ",SAD=" + value.sad);
    } else {
        return false;
    }
    return true;
}

// Changes current_ only: the values are lost at ATZ or a restart unless AT&W0&W1 has stored them.
// A refused value leaves the setting untouched.
bool TaModel::set(const std::string& command) {
    const std::size_t eq = command.find('=');
    if (eq == std::string::npos) {
        if (command == "AT&N0" || command == "AT&N1") {
            current_.audio31k = command == "AT&N1";
            return true;
        }
        return false;
    }
    const std::string name = command.substr(0, eq);
    const std::string value = command.substr(eq + 1);
    if (name == "ATP") {
        const auto code = parseDecimal(value, 0, SwitchTypeCount - 1);
        if (!code) {
            return false;
        }
        current_.switchType = *code;
    } else if (name == "ATSPID0") {
        current_.spid0 = value;
    } else if (name == "ATSPID1") {
        current_.spid1 = value;
    } else if (name == "ATSTBY") {
        const auto seconds = parseDecimal(value, MinStandbySeconds, MaxStandbySeconds);
        if (!seconds) {
            return false;
        }
        current_.standbySeconds = *seconds;
    } else if (name == "ATCODEC") {
        if (value != "0" && value != "1") {
            return false;
        }
        current_.muLaw = value == "1";
    } else if (startsWith(name, "AT&") && name.size() == 6) {
        const int pair = msnPairIndex(std::string_view(name).substr(3));
        // The first star divides the value, so "123*45" gives msn "123" and sad "45", and further
        // stars stay in the sad. Without a star the command fails, but either side of it may be
        // empty.
        const std::size_t star = value.find('*');
        if (pair < 0 || star == std::string::npos) {
            return false;
        }
        current_.msn[static_cast<std::size_t>(pair)] = {value.substr(0, star), value.substr(star + 1)};
    } else {
        return false;
    }
    return true;
}

// The time passed in is already the answer time, with the reply delay included, so none is added
// here.
void TaModel::announceUpgrade(int64_t now, std::vector<Output>& out) {
    std::string bytes(text::UpgradeStarts);
    if (options_.dollarPrompt) {
        bytes += text::DollarPrompt;
        queueOutput(out, now, std::move(bytes));
        startTransfer();
        return;
    }
    bytes += text::EraseQuestion;
    queueOutput(out, now, std::move(bytes));
    phase_ = Phase::UpgradeQuestion;
}

void TaModel::upgradeQuestionLine(const std::string& line, int64_t now, std::vector<Output>& out) {
    const int64_t answerAt = now + options_.replyDelayMs;
    if (line == "Y") {
        queueOutput(out, answerAt, std::string(text::Erasing));
        // The time returned is the one really used, so the TA turns deaf until the moment "Erase
        // done" is due. With now 1000, a delay of 5 and an erase of 2000, "Erasing" is due at 1005
        // and bytes are dropped until 3005, although the phase is already Receiving.
        deafUntilMs_ = queueOutput(out, answerAt + options_.eraseMs, std::string(text::EraseDone));
        startTransfer();
    } else if (line == "N") {
        restart(now, false, out);
    } else if (line == "ATUPG") {
        announceUpgrade(answerAt, out);
    } else if (!line.empty()) {
        queueOutput(out, answerAt, std::string(text::UpgradeStarts));
    }
}

void TaModel::resetQuestionLine(const std::string& line, int64_t now, std::vector<Output>& out) {
    // Both answers restart and load the new firmware. Any other line gets no answer and leaves the
    // question open.
    if (line == "Y" || line == "N") {
        restart(now, true, out);
    }
}

void TaModel::startTransfer() {
    // A fresh receiver drops the counts, header and bytes of an earlier transfer, so errors of a
    // failed attempt do not weigh on the next.
    firmware_ = FirmwareReceiver{};
    phase_ = Phase::Receiving;
    transferStalled_ = false;
}

void TaModel::stall(int64_t now) {
    // A length of 0 means a stall without end. The later of the two ends is kept below, so a short
    // stall cannot cut a longer one still running. Times already given to queued answers do not
    // change.
    const int64_t end = options_.stallMs == 0 ? NeverMs : now + options_.stallMs;
    stallEndsAtMs_ = std::max(stallEndsAtMs_, end);
    stallBeganAtMs_ = now;
    ++stallsBegun_;
}

void TaModel::restart(int64_t now, bool loadNewFirmware, std::vector<Output>& out) {
    const int64_t at = queueOutput(out, now + options_.replyDelayMs, std::string(text::Restarting));
    deafUntilMs_ = at + options_.resetMs;
    // The version changes only after a complete transfer with no errors and a valid S0 header;
    // otherwise the old one stays, and the restart happens all the same.
    if (loadNewFirmware && firmware_.ended() && firmware_.errors() == 0 && firmware_.header()) {
        version_ = *firmware_.header();
    }
    if (loadNewFirmware && options_.defaultsAfterUpgrade) {
        stored_ = TaSettings{};
        // The file follows the TA; one that cannot be written keeps the old settings for the
        // next start, which nothing can tell the program on the line.
        if (!options_.stateFile.empty()) saveSettings(options_.stateFile, stored_);
    }
    phase_ = Phase::Command;
    echo_ = true;
    // Must follow the reset to defaults above, so that the TA comes up with what is now stored.
    current_ = stored_;
    line_.clear();
}

int64_t TaModel::queueOutput(std::vector<Output>& out, int64_t atMs, std::string bytes) {
    // Keeps output in time order across calls: if an answer is due at 500, an echo asked for at
    // 400 goes out at 500. Callers that build on the time must use the returned value.
    atMs = std::max(atMs, lastOutMs_);
    lastOutMs_ = atMs;
    out.push_back({atMs, std::move(bytes)});
    return atMs;
}

// Gives exactly count bytes, or none when the option is off. The place in the line is kept between
// calls, so asking for 10 and then 20 bytes yields the same stream as asking for 30.
std::string TaModel::flood(std::size_t count) {
    std::string bytes;
    if (!options_.flood) {
        return bytes;
    }
    bytes.reserve(count);
    while (bytes.size() < count) {
        if (floodAt_ == 0) {
            floodLine_ = FloodLine;
            std::string number = std::to_string(++floodLines_ % 100000000);
            // Writes the number against the right edge of its field: 42 replaces the last two
            // characters and leaves the rest of the template. The line keeps its length, and the
            // modulo holds the number to eight digits.
            floodLine_.replace(FloodNumberAt + FloodNumberDigits - number.size(), number.size(), number);
        }
        const std::size_t take = std::min(count - bytes.size(), floodLine_.size() - floodAt_);
        bytes.append(floodLine_, floodAt_, take);
        floodAt_ = (floodAt_ + take) % floodLine_.size();
    }
    return bytes;
}

std::string TaModel::noise() {
    std::string bytes;
    for (std::size_t i = 0; i < NoiseBytes; ++i) {
        // A xorshift step whose state lives on between calls, so each answer continues the
        // sequence and a run can be repeated. The state must not start at zero, because it would
        // then stay zero.
        noiseState_ ^= noiseState_ << 13;
        noiseState_ ^= noiseState_ >> 17;
        noiseState_ ^= noiseState_ << 5;
        // The high bit is always set, giving 0x80 to 0xFF, so the noise never contains a CR, a LF
        // or a readable ASCII character.
        bytes += static_cast<char>(0x80 | (noiseState_ & 0x7F));
    }
    return bytes;
}

}  // namespace sim
