#pragma once
// Whole-number conversion with the run time's error text (a failure is an exception that
// the dispatch point reports in an error box), and the comparison of command-line options.

#include "i18n/Message.h"

#include <QString>

#include <cstdint>

inline i18n::TextError notAnInteger(const QString& text) {
    return i18n::TextError({&i18n::ProgramTexts::NotAnInteger, {text}});
}

// A decimal whole number: leading blanks and a sign are allowed, nothing else.
inline int StrToInt(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const int digitsStart = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
        if (value > qint64(INT32_MAX) + 1) break;
    }
    const bool valid = i == text.size() && i > digitsStart &&
                       (negative ? value <= qint64(INT32_MAX) + 1 : value <= INT32_MAX);
    if (!valid) throw notAnInteger(text);
    return int(negative ? -value : value);
}

// A whole number less an offset. The TA may answer any number: one whose difference
// does not fit an int fails like a number that does not convert, so no arithmetic on a
// reply ever overflows.
inline int StrToIntLess(const QString& text, int offset) {
    const qint64 result = qint64(StrToInt(text)) - offset;
    if (result < INT32_MIN || result > INT32_MAX) throw notAnInteger(text);
    return int(result);
}

// An ASCII letter in upper case; every other character as it is.
inline char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Texts equal but for the letter case of ASCII letters: "debug" is "DEBUG", while the long
// s, the Kelvin sign and every other character that Unicode folds to a Latin letter stay
// themselves ("CHINE\u017FE" is not "CHINESE").
inline bool sameTextAscii(QStringView text, QStringView other) {
    if (text.size() != other.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (upperAscii(text[i].unicode()) != upperAscii(other[i].unicode())) return false;
    return true;
}

inline bool startsWithAscii(QStringView text, QStringView prefix) {
    return text.size() >= prefix.size() && sameTextAscii(text.left(prefix.size()), prefix);
}
