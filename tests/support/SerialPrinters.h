/*
 * Overloads that gtest picks up to print Qt values as quoted text, with control bytes made
 * visible.
 */
#pragma once
// Readable gtest output for Qt texts in the serial and settings tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"';
    // Where char is signed, byte 0xE9 is negative; the mask makes it print as \xe9 rather than
    // \xffffffe9, and std::dec restores the stream's number base.
    for (const char c : bytes) {
        if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (c >= 32 && c < 127)
            *os << c;
        else
            *os << "\\x" << std::hex << (int(c) & 0xFF) << std::dec;
    }
    *os << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(lines[i], os);
    }
    *os << '}';
}
