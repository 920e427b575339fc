// The three command lines, with the input as arguments apart by 0x1E: isdn-ta-cli's
// parser, ta-sim's parser, and the window's (its option tests, sameTextAscii and
// startsWithAscii, checked against a plain model of ASCII-only letter case; the TYPE=
// conversion, StrToInt, against a plain reading of a decimal whole number; the window
// itself needs a display and is left out).

#include "FuzzInput.h"

#include "cli/Args.h"
#include "core/Convert.h"
#include "core/SessionState.h"
#include "tool/CommandLine.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Blanks, an optional sign, one or more digits and nothing else, within the int range.
std::optional<int64_t> plainInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (text[i].unicode() - '0');
        if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

// The model of an option's comparison: the same length, and each character either the
// same or the same ASCII letter in the other case. Nothing beyond ASCII folds.
bool sameOptionModel(const QString& arg, const QString& option) {
    if (arg.size() != option.size()) return false;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        const char16_t a = arg[i].unicode(), o = option[i].unicode();
        const bool letters = (a | 0x20) == (o | 0x20) && (a | 0x20) >= u'a' && (a | 0x20) <= u'z' &&
                             (o | 0x20) >= u'a' && (o | 0x20) <= u'z';
        if (a != o && !letters) return false;
    }
    return true;
}

void checkOptions(const QString& arg) {
    for (const char16_t* name : {u"AUTOOFF", u"DEBUG", u"CHINESE", u"--help", u"--version", u"--list-ports"}) {
        const QString option = QString::fromUtf16(name);
        FUZZ_CHECK(sameTextAscii(arg, option) == sameOptionModel(arg, option));
        // The same word written with characters Unicode folds to its letters is not it.
        if (arg.contains(QChar(0x017F)) || arg.contains(QChar(0x212A))) FUZZ_CHECK(!sameTextAscii(arg, option));
    }
    for (const char16_t* name : {u"FILE=", u"IFILE=", u"TYPE="}) {
        const QString prefix = QString::fromUtf16(name);
        FUZZ_CHECK(startsWithAscii(arg, prefix) == sameOptionModel(arg.left(prefix.size()), prefix));
    }
}

void checkConversion(const QString& text) {
    const std::optional<int64_t> expected = plainInteger(text);
    try {
        const int value = StrToInt(text);
        FUZZ_CHECK(expected && *expected == value);
    } catch (const platform::Error& e) {
        FUZZ_CHECK(!expected);
        // The error's text is a C string: it shows the value up to a NUL (none on a real
        // command line).
        const QString message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        FUZZ_CHECK(QString::fromStdString(e.what()) == message.left(message.indexOf(QChar(0))));
    }
    // The read-back's standby rule: the number less 3 seconds.
    try {
        const int less = StrToIntLess(text, 3);
        FUZZ_CHECK(expected && *expected - 3 == less);
    } catch (const platform::Error&) {
        FUZZ_CHECK(!expected || *expected - 3 < INT32_MIN);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    std::vector<std::string> raw{"program"};
    QStringList arguments{QStringLiteral("program")};
    while (!in.empty() && raw.size() < 32) {
        const QByteArray arg = in.text();
        raw.emplace_back(arg.constData(), size_t(arg.size()));
        arguments << QString::fromLocal8Bit(arg);
    }

    // isdn-ta-cli: arguments after the program's name.
    const cli::ParsedArgs parsed = cli::parseArgs(arguments);
    FUZZ_CHECK(parsed.args.has_value() != !parsed.error.isEmpty());
    if (parsed.args) FUZZ_CHECK(parsed.args->type >= 0 && parsed.args->type <= 4);

    // ta-sim: argv as the system hands it over (C strings).
    std::vector<const char*> argv;
    for (const std::string& a : raw) argv.push_back(a.c_str());
    std::string error;
    const std::optional<simtool::SimArgs> sim = simtool::parseArgs(int(argv.size()), argv.data(), error);
    FUZZ_CHECK(sim.has_value() == error.empty());

    // The window: each argument cut to 80 characters; TYPE= converts the rest.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i].left(TextCut);
        checkOptions(arg);
        if (startsWithAscii(arg, u"TYPE=")) checkConversion(arg.mid(5));
        checkConversion(arguments[i]);
    }
    return 0;
}
