// The read-back: after the last query of the sequencer, the TA's answers are read out of
// the console log into the TA SETTING page.
//
// Timer chain:
//   Timer1 GetSetCMD (last query written) -> GetSetCMDP: Timer1 stopped, console parsed,
//   CurSettings taken -> Timer1 Timer1Timer after ScanTickMs (closes the port, ends the scan)
// A value that does not convert ends the read-back in an error box; Timer1 stays stopped.

#include "app/Convert.h"
#include "ui/TForm1.h"

#include <cstring>

namespace {
constexpr int ScanTickMs = 100;
constexpr int FirstStandbySeconds = 3;  // DialS entry 0 is "3"
constexpr int EuroIsdnCode = 6;         // switch types that use no SPID
constexpr int SpainCode = 18;

using Rule = void (*)(TForm1& form, const QString& reply);

// The text after the n-th "=" of the reply (n from 1); empty when there are fewer.
QString afterEquals(const QString& reply, int n) {
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = reply.indexOf(QLatin1Char('='), at + 1);
        if (at < 0) return QString();
    }
    return reply.mid(at + 1);
}

// Selects an entry, or none when the number names no entry.
void selectEntry(platform::ComboBox* box, int index) { box->setItemIndex(index >= 0 && index < box->count() ? index : -1); }

// "ATP?": a blank before the code and a name after a blank or ":" are cut off.
void applySwitchType(TForm1& f, const QString& reply) {
    QString value = afterEquals(reply, 1);
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    auto isCut = [&](int i) { return value.size() > i && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char(':')); };
    if (isCut(1))
        value.truncate(1);
    else if (isCut(2))
        value.truncate(2);
    selectEntry(f.CountryType, StrToInt(value));
    const int code = f.CountryType->ItemIndex();
    const bool spidsUsed = code != EuroIsdnCode && code != SpainCode;
    f.Label6->setEnabled(spidsUsed);
    f.Label7->setEnabled(spidsUsed);
}

template <platform::EditBox* TForm1::*Box>
void applyText(TForm1& f, const QString& reply) {
    (f.*Box)->setText(afterEquals(reply, 1));
}

// "AT&Z..?": the number up to the first ",", the sub-address after the second "=".
template <platform::EditBox* TForm1::*Msn, platform::EditBox* TForm1::*Sad>
void applyPair(TForm1& f, const QString& reply) {
    const QString value = afterEquals(reply, 1);
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    (f.*Msn)->setText(comma < 0 ? value : value.left(comma));
    (f.*Sad)->setText(afterEquals(reply, 2));
}

void applyStandby(TForm1& f, const QString& reply) {
    selectEntry(f.DialS, StrToInt(afterEquals(reply, 1)) - FirstStandbySeconds);
}

void applyCodec(TForm1& f, const QString& reply) { f.CodeC->setItemIndex(reply.contains(QLatin1String("A_LAW")) ? 0 : 1); }

void applyCallType(TForm1& f, const QString& reply) {
    f.CallC->setItemIndex(reply.contains(QLatin1String("SPEECH")) ? 0 : 1);
}

// This model's POTS ports cannot be set.
void applyModel(TForm1& f, const QString& reply) {
    if (reply.contains(QLatin1String("KPX7730"))) f.SetPots->setEnabled(false);
}

struct QueryRule {
    const char* query;
    bool needsValue;  // the reply line must hold an "=", or it is passed over
    Rule apply;
};

constexpr QueryRule Rules[] = {
    {"ATP?", true, applySwitchType},
    {"ATSPID0?", true, applyText<&TForm1::SPID1>},
    {"ATSPID1?", true, applyText<&TForm1::SPID2>},
    {"AT&ZI0?", true, applyPair<&TForm1::MSN1, &TForm1::SAD1>},
    {"AT&ZI1?", true, applyPair<&TForm1::MSN2, &TForm1::SAD2>},
    {"AT&ZO0?", true, applyPair<&TForm1::MSN3, &TForm1::SAD3>},
    {"AT&ZO1?", true, applyPair<&TForm1::MSN4, &TForm1::SAD4>},
    {"ATSTBY?", true, applyStandby},
    {"ATCODEC?", false, applyCodec},
    {"AT&N?", false, applyCallType},
    {"ATI5", false, applyModel},
};

const QueryRule* ruleFor(const char* query) {
    for (const QueryRule& rule : Rules)
        if (std::strcmp(rule.query, query) == 0) return &rule;
    return nullptr;
}
}  // namespace

void TForm1::GetSetCMDP() {
    Timer1.setEnabled(false);

    for (int i = 0; i < ListBox5->Count(); ++i) {
        ListBox5->setItemIndex(i);
        const QByteArray line = ListBox5->Item(i).left(TextCut).toLatin1();
        char reply[ReplyBufSize] = {};
        GetCommand(line.constData(), CmdBuf.data(), reply);
        SearchVer(0, CmdBuf.data());
        const QString replyLine = QString::fromLatin1(RxBuf.data());
        const QueryRule* rule = ruleFor(CmdBuf.data());
        if (!rule) continue;
        if (rule->needsValue && !replyLine.contains(QLatin1Char('='))) continue;
        rule->apply(*this, replyLine);
    }

    CurSettings.DialS = DialS->ItemIndex();
    CurSettings.CodeC = CodeC->ItemIndex();
    CurSettings.CallC = CallC->ItemIndex();
    CurSettings.MSN1 = MSN1->text();
    CurSettings.SAD1 = SAD1->text();
    CurSettings.MSN2 = MSN2->text();
    CurSettings.SAD2 = SAD2->text();
    CurSettings.MSN3 = MSN3->text();
    CurSettings.SAD3 = SAD3->text();
    CurSettings.MSN4 = MSN4->text();
    CurSettings.SAD4 = SAD4->text();

    Timer1.setOnTimer(&TForm1::Timer1Timer);
    Timer1.setInterval(ScanTickMs);
    Timer1.setEnabled(true);
}
