#pragma once
// What the report says of a firmware (or INIT) file, and the version it names: the text
// of its S-record header (S0), such as "ISDN TA KPX7710 V3.01", which a TA reports
// as its version once it runs that firmware.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cli {

struct FileFacts {
    QString path;        // absolute
    qint64 size = 0;     // bytes
    int lines = 0;       // as the transfer reads them
    QString sha256;      // lowercase hex
    QString version;     // the S0 header's text; empty when the file names none
};

// Reads the file once for its facts; nothing, with why in error, when it cannot be read.
// Run after the checks a file passes before anything is sent.
std::optional<FileFacts> readFileFacts(const QString& path, QString& error);

// The text of an S0 header record ("S0" count address data checksum, in hex): its data
// as text when every byte is printable ASCII and the checksum holds, blanks around it
// trimmed; empty for any other line. Pure.
QString headerText(const QByteArray& line);

// The version number in a TA's banner or a header text: "ISDN TA KPX7710 V2.27" gives
// "2.27" (digits with at least one dot, after a "V" where there is one); empty when there
// is none. Pure.
QString versionNumber(const QString& text);

// Whether a TA that reports banner runs the version a file names: the header text is the
// banner (blanks aside, any letter case), or a bare version ("V3.01", "3.01") equal to
// the banner's version number. Pure.
bool sameVersion(const QString& banner, const QString& fileVersion);

}  // namespace cli
