#pragma once
// What a read-back sends and how a TA with echo on answers it: shared by the session's
// read-back tests and the window's.

#include "support/ScriptedDevice.h"

#include <QByteArray>
#include <QByteArrayList>

#include <map>

namespace readback {

const QByteArrayList Queries{"ATP?\r",    "ATSPID0?\r", "ATSPID1?\r", "AT&ZI0?\r", "AT&ZI1?\r", "AT&ZO0?\r",
                             "AT&ZO1?\r", "ATSTBY?\r",  "ATCODEC?\r", "AT&N?\r",   "ATI5\r",    "ATI5\r"};

// The reply of a TA with echo on: the query's echo, then its answer line, then OK.
inline QByteArray answer(const QByteArray& query, const QByteArray& line) {
    return query + "\r\r\n" + line + "\r\n\r\nOK\r\n";
}

// Teaches a device with echo to answer the probe as a TA and each query with its line of
// answers; the other queries get OK alone, or nothing when answerAll is false.
inline void answerAsTa(ScriptedDevice& device, const std::map<QByteArray, QByteArray>& answers, bool answerAll,
                       qint64 delayMs) {
    device.on("ATE1\r", "ATE1\r\r\nOK\r\n", delayMs);
    device.on("ATI0\r", answer("ATI0", "ISDN TA SCRIPTED V1"), delayMs);
    for (const QByteArray& query : Queries) {
        const QByteArray name = query.chopped(1);
        if (answers.count(name))
            device.on(query, answer(name, answers.at(name)), delayMs);
        else if (answerAll)
            device.on(query, name + "\r\r\nOK\r\n", delayMs);
    }
}

}  // namespace readback
