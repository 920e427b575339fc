// The choice of the language: at start-up from the user's Windows language, afterwards
// from the Language box. The CHINESE start option puts fixed Chinese-Taiwan captions on
// the UPGRADE page.

#include "ui/LabelCaption.h"
#include "i18n/Texts.h"
#include "ui/TForm1.h"

using namespace i18n;

namespace {

// Chinese regions by the high byte of the language identifier (four times the
// sub-language).
constexpr int ChineseHongKong = 12;
constexpr int ChineseMacau = 20;
constexpr int ChineseTraditional = 0x7C;  // the neutral traditional-script identifier

// Only Taiwan and the PRC have texts. A Chinese system of another region would otherwise
// get a window with the design's English captions and empty status texts (no start-up
// line, an empty error box), so it is given the writing its region uses: traditional
// script (Hong Kong, Macau) the Taiwan texts, the others (Singapore, the neutral
// simplified identifiers) the PRC texts.
int writingOf(int chineseVariant) {
    switch (chineseVariant) {
    case VariantTaiwan:
    case VariantPrc:
        return chineseVariant;
    case ChineseHongKong:
    case ChineseMacau:
    case ChineseTraditional:
        return VariantTaiwan;
    default:
        return VariantPrc;
    }
}

}  // namespace

unsigned TForm1::GetCountryCode() {
    const unsigned id = platform().userLanguageId();
    ChineseVariant = int((id >> 8) & 0xFF);
    const unsigned primary = id & 0xFF;
    switch (primary) {
    case LangChinese:
        ChineseVariant = writingOf(ChineseVariant);
        return primary;
    case LangSpanish:
    case LangDutch:
    case LangNorwegian:
        return primary;
    default:
        return LangEnglish;
    }
}

void TForm1::LoadStartupStatusTexts() {
    const unsigned code = GetCountryCode();
    if (const LanguageTexts* texts = findTexts(code, ChineseVariant)) {
        statusLanguage_ = texts;
        UseLanguageWords(*texts);
    }
}

void TForm1::ApplyStartupLanguage() {
    LangCode = int(GetCountryCode());
    // A programmatic index change fires no OnChange: LanguageChange does not run here.
    Language->setItemIndex(listIndexFor(unsigned(LangCode), ChineseVariant));
    ChangeCountry(unsigned(LangCode));
}

void TForm1::LanguageChange() {
    const int index = Language->ItemIndex();
    // No entry selected (typed text) means English.
    const LanguageTexts& texts = textsFor(index >= 0 && index < LanguageCount ? index : EnglishIndex);
    if (texts.code == LangChinese) ChineseVariant = texts.chineseVariant;
    ChangeCountry(texts.code);
}

void TForm1::ChangeLanguage() {
    const ChineseOptionTable& t = chineseOptionTexts();
    setLabelCaption(Label1, QString::fromUtf8(t.Label1));
    setLabelCaption(Label3, QString::fromUtf8(t.Label3));
    setLabelCaption(Label2, QString::fromUtf8(t.Label2));
    setLabelCaption(Label4, QString::fromUtf8(t.Label4));
    Panel5->setText(QString::fromUtf8(t.Panel5));
    Panel13->setText(QString::fromUtf8(t.Panel13));
    Panel11->setText(QString::fromUtf8(t.Panel11));
    Panel12->setText(QString::fromUtf8(t.Panel12));
    UPGRADE->setText(QString::fromUtf8(t.UPGRADE));
    Cancel->setText(QString::fromUtf8(t.Cancel));
    Label1->setToolTip(QString::fromUtf8(t.Label1Hint));
    Edit1->setToolTip(QString::fromUtf8(t.Edit1Hint));
}
