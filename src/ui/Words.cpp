// The program's own texts in the language shown, and the words of the platform and of
// Qt that follow it.
//
//   LoadStartupStatusTexts / ChangeCountry -> UseLanguageWords(language)
//     -> the texts Words() takes from, and the session's status moments and boxes
//        (wording/SessionWords.h) as they come; the boxes' titles and the wording of the errors
//        that end a handler (the dispatch point's box); Qt's translations (qtbase_XX.qm)
//        for its dialogs, box buttons and context menus; the accessible names

#include "ui/TForm1.h"
#include "wording/SessionWords.h"

#include <QCoreApplication>
#include <QLibraryInfo>

using namespace i18n;

QString TForm1::Words(ProgramText text, const QStringList& args) const { return words(*shownTexts_, text, args); }

QString TForm1::Words(const Message& message) const { return words(*shownTexts_, message); }

void TForm1::UseLanguageWords(const LanguageTexts& texts) {
    shownTexts_ = &texts;

    platform::ShownWords shown;
    shown.errorTitle = Words(&ProgramTexts::BoxTitleError);
    shown.warningTitle = Words(&ProgramTexts::BoxTitleWarning);
    // An error raised with one of the program's texts is worded in the language shown when
    // its box comes; any other keeps its own text.
    shown.errorText = [this](const std::exception* error) {
        if (!error) return Words(&ProgramTexts::UnknownError);
        if (const auto* text = dynamic_cast<const TextError*>(error)) return Words(text->message());
        return QString::fromUtf8(error->what());
    };
    platform_.setShownWords(std::move(shown));

    LoadQtTranslations(QString::fromLatin1(texts.qtTranslations));

    SpeedButton1->setAccessibleName(Words(&ProgramTexts::DetectModemName));
    SpeedButton2->setAccessibleName(Words(&ProgramTexts::ChooseFileName));
    Language->setAccessibleName(Words(&ProgramTexts::LanguageName));
    Memo1->setAccessibleName(Words(&ProgramTexts::ConsoleName));
}

void TForm1::LoadQtTranslations(const QString& names) {
    if (qtTranslator_ && names == qtTranslationNames_) return;
    // The previous language's translator goes first (its destructor takes it out).
    qtTranslator_.reset();
    qtTranslationNames_ = names;
    // The first of the language's names Qt ships a translation for; none: Qt's English.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QStringLiteral("qtbase_") + name, folder)) continue;
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
        return;
    }
}

void TForm1::programBox(platform::BoxKind kind, const std::vector<Message>& lines) {
    MessageDlg(wording::boxText(*shownTexts_, lines), kind);
}

void TForm1::valueRefusedBox(const settings::Refusal& refusal) {
    // The setting by the name its controls carry in the language shown.
    const QString name = refusal.setting ? SettingName(*refusal.setting) : QString();
    programBox(platform::BoxKind::Error, {wording::refusalMessage(refusal, name)});
}
