#pragma once
// Whole-number conversion with the run time's error text. A failure is an exception that
// the dispatch point reports in an error box.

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
