// The settings as values: the read-back's rules, query by query, and the set commands
// completed from a record.

#include "core/Settings.h"

#include "core/Convert.h"
#include "core/Dialogue.h"
#include "core/Lists.h"
#include "core/SessionState.h"

#include <cstring>

namespace settings {

namespace {

// The text after the n-th "=" of the reply (n from 1); empty when there are fewer.
QString afterEquals(const QString& reply, int n) {
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = reply.indexOf(QLatin1Char('='), at + 1);
        if (at < 0) return QString();
    }
    return reply.mid(at + 1);
}

// The entry a number names, or -1 when it names none.
int entryOf(int number, int count) { return number >= 0 && number < count ? number : -1; }

// "ATP?": a blank before the code and a name after a blank or ":" are cut off.
void readSwitchType(ReadBack& r, const QString& reply) {
    QString value = afterEquals(reply, 1);
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    auto isCut = [&](int i) { return value.size() > i && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char(':')); };
    if (isCut(1))
        value.truncate(1);
    else if (isCut(2))
        value.truncate(2);
    r.CountryType = entryOf(StrToInt(value), CountryTypeCount);
}

// "AT&Z..?": the number up to the first ",", the sub-address after the second "=".
void readPair(ReadBack& r, int pair, const QString& reply) {
    const QString value = afterEquals(reply, 1);
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    r.MSN[size_t(pair)] = comma < 0 ? value : value.left(comma);
    r.SAD[size_t(pair)] = afterEquals(reply, 2);
}

void readStandby(ReadBack& r, const QString& reply) {
    r.DialS = entryOf(StrToIntLess(afterEquals(reply, 1), FirstStandbySeconds), DialSCount);
}

// Applies the rule of one query to its reply line.
void readReply(ReadBack& r, const QByteArray& query, const QString& reply) {
    // Queries whose reply must hold an "=", or it is passed over.
    const bool hasValue = reply.contains(QLatin1Char('='));
    if (query == "ATP?") {
        if (hasValue) readSwitchType(r, reply);
    } else if (query == "ATSPID0?") {
        if (hasValue) r.SPID1 = afterEquals(reply, 1);
    } else if (query == "ATSPID1?") {
        if (hasValue) r.SPID2 = afterEquals(reply, 1);
    } else if (query == "AT&ZI0?") {
        if (hasValue) readPair(r, 0, reply);
    } else if (query == "AT&ZI1?") {
        if (hasValue) readPair(r, 1, reply);
    } else if (query == "AT&ZO0?") {
        if (hasValue) readPair(r, 2, reply);
    } else if (query == "AT&ZO1?") {
        if (hasValue) readPair(r, 3, reply);
    } else if (query == "ATSTBY?") {
        if (hasValue) readStandby(r, reply);
    } else if (query == "ATCODEC?") {
        r.CodeC = reply.contains(QLatin1String("A_LAW")) ? 0 : 1;
    } else if (query == "AT&N?") {
        r.CallC = reply.contains(QLatin1String("SPEECH")) ? 0 : 1;
    } else if (query == "ATI5") {
        // This model's POTS ports cannot be set.
        if (reply.contains(QLatin1String("KPX7730"))) r.PotsFixed = true;
    }
}

QByteArray pairValue(const QString& msn, const QString& sad) { return msn.toLatin1() + '*' + sad.toLatin1(); }

}  // namespace

ReadBack parseReadBack(const QStringList& consoleLines) {
    ReadBack r;
    for (const QString& item : design::ListBox5Items()) {
        const dialogue::ScriptFields fields = dialogue::splitScriptLine(item.left(TextCut).toLatin1());
        if (!fields.command) continue;
        const QByteArray& query = *fields.command;
        const dialogue::ConsoleMatch match = dialogue::searchConsole(consoleLines, 0, query.constData());
        const QString reply = QString::fromLatin1(match.lastLine.value_or(QByteArray()));
        try {
            readReply(r, query, reply);
        } catch (const platform::Error& e) {
            r.Error = QString::fromStdString(e.what());
            break;
        }
    }
    return r;
}

SetCommand completeSetCommand(const QByteArray& command, const SettingsRecord& s) {
    SetCommand out{command, QString(), true};
    QByteArray& completed = out.command;
    auto field = [&](const char* name) { out.field = QLatin1String(name); };

    if (command == "ATP=") {
        completed += QByteArray::number(s.CountryType);
        field("Country Type");
    } else if (command == "ATSPID0=") {
        completed += s.SPID1.toLatin1();
        field("SPID1");
    } else if (command == "ATSPID1=") {
        completed += s.SPID2.toLatin1();
        field("SPID2");
    } else if (command == "ATSTBY=") {
        completed += s.DialS.toLatin1();
        field("Dial Standby");
    } else if (command == "ATCODEC=") {
        completed += s.CodeC == 1 ? '1' : '0';  // item 1: "u-Law"
    } else if (command == "AT&N0") {
        if (s.CallC == 1) completed = "AT&N1";  // item 1: "3.1K Audio"
    } else if (command == "AT&ZI0=") {
        completed += pairValue(s.MSN[0], s.SAD[0]);
        field("POTS1 MSN/SAD");
    } else if (command == "AT&ZI1=") {
        completed += pairValue(s.MSN[1], s.SAD[1]);
        field("POTS2 MSN/SAD");
    } else if (command == "AT&ZO0=") {
        completed += pairValue(s.MSN[2], s.SAD[2]);
        field("POTS1 calling party MSN/SAD");
    } else if (command == "AT&ZO1=") {
        completed += pairValue(s.MSN[3], s.SAD[3]);
        field("POTS2 calling party MSN/SAD");
    }
    out.fits = completed.size() <= MaxCommandChars;
    return out;
}

}  // namespace settings
