#pragma once
// What a read-back sends and how a TA with echo on answers one query: shared by the
// session's read-back tests and the window's.

#include <QByteArray>
#include <QByteArrayList>

namespace readback {

const QByteArrayList Queries{"ATP?\r",    "ATSPID0?\r", "ATSPID1?\r", "AT&ZI0?\r", "AT&ZI1?\r", "AT&ZO0?\r",
                             "AT&ZO1?\r", "ATSTBY?\r",  "ATCODEC?\r", "AT&N?\r",   "ATI5\r",    "ATI5\r"};

// The reply of a TA with echo on: the query's echo, then its answer line, then OK.
inline QByteArray answer(const QByteArray& query, const QByteArray& line) {
    return query + "\r\r\n" + line + "\r\n\r\nOK\r\n";
}

}  // namespace readback
