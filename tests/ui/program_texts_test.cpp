// The program's own texts (beyond the design's tables) in the six languages: every text
// in every language with the same values, no box or status text built outside src/i18n/,
// and the window showing its boxes, status texts, accessible names and Qt's own words in
// the language chosen.

// The TA model's header is read before any Qt header (through the fixture).
#include "support/SettingsFixture.h"

#include "i18n/Texts.h"
#include "model/Firmware.h"
#include "widgets/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using i18n::LanguageCount;
using i18n::ProgramTexts;
using i18n::textsFor;

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// ---------------------------------------------------------------- the tables

// The values a text takes: the numbers of its %1 .. %9.
std::set<int> valuesOf(const char* text) {
    std::set<int> values;
    static const QRegularExpression value(QStringLiteral("%([1-9])"));
    for (const auto& match : value.globalMatch(u(text))) values.insert(match.captured(1).toInt());
    return values;
}

// What is wrong with the program texts of the six languages: a text missing (null or
// empty) in one of them, values that are not %1..%n in English, or another language
// whose values differ from the English ones. One line per fault.
std::vector<std::string> tableFaults(const std::array<ProgramTexts, LanguageCount>& languages) {
    std::vector<std::string> faults;
    for (const i18n::ProgramTextName& entry : i18n::programTexts()) {
        const char* english = languages[i18n::EnglishIndex].*entry.text;
        for (int lang = 0; lang < LanguageCount; ++lang) {
            const char* text = languages[size_t(lang)].*entry.text;
            const std::string where = std::string(entry.name) + " in " + textsFor(lang).listText;
            if (!text || !*text) {
                faults.push_back(where + ": missing");
                continue;
            }
            if (english && valuesOf(text) != valuesOf(english)) faults.push_back(where + ": other values than English");
        }
        if (english && *english) {
            const std::set<int> values = valuesOf(english);
            if (!values.empty() && int(values.size()) != *values.rbegin())
                faults.push_back(std::string(entry.name) + ": its values are not %1..%n");
        }
    }
    return faults;
}

std::array<ProgramTexts, LanguageCount> programTables() {
    std::array<ProgramTexts, LanguageCount> tables{};
    for (int lang = 0; lang < LanguageCount; ++lang) tables[size_t(lang)] = textsFor(lang).program;
    return tables;
}

TEST(ProgramTexts, EveryTextIsInEveryLanguageWithTheSameValues) {
    const std::vector<std::string> faults = tableFaults(programTables());
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The check itself finds what it is for: a text left out, a text emptied, a value lost or
// added in one language.
TEST(ProgramTexts, TheCheckFindsMissingTextsAndDisagreeingValues) {
    struct Plant {
        const char* what;
        int lang;
        i18n::ProgramText text;
        const char* planted;
        const char* fault;
    };
    const Plant plants[] = {
        {"left out", 3, &ProgramTexts::UpgradeDuringWrite, nullptr, "UpgradeDuringWrite in Chinese-PRC: missing"},
        {"emptied", 5, &ProgramTexts::BoxTitleError, "", "BoxTitleError in DUTCH: missing"},
        {"a value lost", 1, &ProgramTexts::LineTooLong, "Fichero \"%1\", línea %2: demasiado larga",
         "LineTooLong in Spanish: other values than English"},
        {"a value added", 4, &ProgramTexts::UnknownError, "Ukjent feil %1", "UnknownError in NORSK: other values than English"},
        {"a gap in English", 0, &ProgramTexts::NoScript, "no script for mode %2", "NoScript: its values are not %1..%n"},
    };
    for (const Plant& plant : plants) {
        std::array<ProgramTexts, LanguageCount> tables = programTables();
        tables[size_t(plant.lang)].*plant.text = plant.planted;
        const std::vector<std::string> faults = tableFaults(tables);
        EXPECT_NE(std::find(faults.begin(), faults.end(), plant.fault), faults.end()) << plant.what;
    }
}

TEST(ProgramTexts, ValuesGoInOncePutInPlace) {
    // A value holding "%2" is not searched again, and the order is the language's.
    EXPECT_EQ(i18n::english(&ProgramTexts::TransferStopped, {QStringLiteral("a%2b"), QStringLiteral("3"), QStringLiteral("9")}),
              QStringLiteral("Transfer of \"a%2b\" stopped on request after 3 of 9 lines."));
    EXPECT_EQ(i18n::words(textsFor(2), &ProgramTexts::LineTooLong,
                          {QStringLiteral("f.abs"), QStringLiteral("7"), QStringLiteral("250"), QStringLiteral("199")}),
              u("檔案 \"f.abs\" 第 7 行有 250 個字元，最多只能傳送 199 個。"));
    // An error's text is the English one (the log, isdn-ta-cli); the message stays typed.
    const i18n::TextError error({&ProgramTexts::NotAnInteger, {QStringLiteral("x")}});
    EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    EXPECT_EQ(i18n::words(textsFor(1), error.message()), u("'x' no es un número entero válido"));
}

// ---------------------------------------------------------------- texts built elsewhere

// A string literal that reads like words of a language: two words of letters.
bool sentenceLike(const std::string& literal) {
    static const std::regex words(R"([A-Za-z]{2,}[ ,:;.!?'()-]+[A-Za-z]{2,})");
    return std::regex_search(literal, words);
}

// Calls and fields through which a text reaches a box, the status line, a caption, a
// hint, a title or an accessible name (an error raised ends in the dispatch point's box).
bool reachesTheScreen(const std::string& statement) {
    static const std::regex sink(
        R"(\b(setText|setToolTip|setAccessibleName|setAccessibleDescription|setTitle|setWindowTitle|setTabText|addTab|)"
        R"(setItemText|setPlaceholderText|setStatusTip|setWhatsThis|setLabelCaption|MessageDlg|ShowStatus|showMessage|)"
        R"(messageBox|statusShown|QMessageBox|QFileDialog|Error|TextError)\b|\b(label|caption|panel)\s*\(|)"
        R"(\.(title|filter)\s*=)");
    return std::regex_search(statement, sink);
}

struct Finding {
    std::string file;
    int line;
    std::string literal;
};

// The sentence-like literals of a source text that reach the screen: in every statement
// (up to ";", "{" or "}") that names a way to the screen, or, with anyStatement, in every
// statement at all. Comments are left out; a statement may span lines.
std::vector<Finding> scanSource(const std::string& file, const std::string& code, bool anyStatement) {
    std::vector<Finding> found;
    std::string statement;  // its code, literals left out
    std::vector<std::pair<int, std::string>> literals;
    auto endStatement = [&] {
        if (anyStatement || reachesTheScreen(statement))
            for (const auto& [line, literal] : literals)
                if (sentenceLike(literal)) found.push_back({file, line, literal});
        statement.clear();
        literals.clear();
    };
    int line = 1;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            while (i < code.size() && code[i] != '\n') ++i;
            ++line;
            continue;
        }
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            for (i += 2; i + 1 < code.size() && !(code[i] == '*' && code[i + 1] == '/'); ++i)
                if (code[i] == '\n') ++line;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            const int startLine = line;
            std::string literal;
            for (++i; i < code.size() && code[i] != c; ++i) {
                if (code[i] == '\\' && i + 1 < code.size()) literal += code[i++];
                literal += code[i];
            }
            if (c == '"') literals.emplace_back(startLine, literal);
            continue;
        }
        if (c == ';' || c == '{' || c == '}') {
            endStatement();
            continue;
        }
        statement += c;
    }
    endStatement();
    return found;
}

// Sentence-like literals that may stay, each with its reason.
struct Allowed {
    const char* file;
    const char* literal;
};
const Allowed AllowList[] = {
    // A control's own range errors: faults of the program, raised below the languages
    // (the session checks its values before it sets them).
    {"widgets/Controls.cpp", "Gauge value out of range (%1 < %2)"},
    {"widgets/Controls.cpp", "List index out of bounds (%1)"},
    // The dispatch point of a program without the window's words (isdn-ta-cli) is English.
    {"platform/Dispatch.cpp", "Unknown error"},
    // A font family, not a text.
    {"ui/Design.cpp", "MS Sans Serif"},
};

bool allowed(const Finding& finding) {
    for (const Allowed& a : AllowList)
        if (finding.file == a.file && finding.literal == a.literal) return true;
    return false;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The window's own folder shows everything it holds, so any sentence-like literal there
// counts; in the session and the platform only those on their way to the screen.
TEST(ProgramTexts, NoBoxOrStatusTextIsBuiltOutsideTheLanguageTables) {
    const std::filesystem::path src = std::filesystem::path(SOURCE_DIR) / "src";
    int files = 0;
    for (const char* folder : {"core", "wording", "ui", "platform", "widgets"}) {
        for (const auto& entry : std::filesystem::directory_iterator(src / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            const std::string file = std::string(folder) + "/" + entry.path().filename().string();
            for (const Finding& f : scanSource(file, readFile(entry.path()), std::string(folder) == "ui"))
                if (!allowed(f)) ADD_FAILURE() << f.file << ":" << f.line << ": \"" << f.literal << "\"";
        }
    }
    EXPECT_GT(files, 30) << "the sources were not found under " << src;
}

// The scan finds what it is for, and passes over what it is not for.
TEST(ProgramTexts, TheScanFindsTextsOnTheirWayToTheScreen) {
    struct Case {
        const char* code;
        bool anyStatement;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"MessageDlg(QStringLiteral(\"The file is gone.\"), platform::BoxKind::Error);", false, {"The file is gone."}},
        {"throw platform::Error(\n    QStringLiteral(\"Transfer of %1 stopped\")\n        .arg(name));", false,
         {"Transfer of %1 stopped"}},
        {"f.SpeedButton1->setAccessibleName(QStringLiteral(\"Detect Modem\"));", false, {"Detect Modem"}},
        {"const QString why = QStringLiteral(\"is a folder, not a file\");", true, {"is a folder, not a file"}},
        // Not on the way to the screen, a comment, a single word, a command to the TA.
        {"printLine(QStringLiteral(\"the port is no longer read\"));", false, {}},
        {"// MessageDlg(QStringLiteral(\"old text here\"));\nx = 1;", false, {}},
        {"/* ShowStatus(\"Erasing now\") */ y = 2;", true, {}},
        {"f.UPGRADE->setText(QStringLiteral(\"Upgrade\"));", false, {}},
        {"Comm1.WriteData(\"AT&W0&W1\\r\", 9); ShowStatus(text);", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const Finding& f : scanSource("x.cpp", c.code, c.anyStatement)) found.push_back(f.literal);
        EXPECT_EQ(found, c.found) << c.code;
    }
}

// ---------------------------------------------------------------- the window, per language

struct LanguageCase {
    const char* name;
    int listIndex;         // entry of the Language box, index of the language tables
    quint16 languageId;    // the Windows language the window starts in
    const char* qtCancel;  // Qt's own word on the file dialog's Cancel button
    const char* qtOk;      // and on a message box's OK button
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

const LanguageCase Languages[] = {
    {"English", 0, 0x0409, "Cancel", "OK"},
    {"Spanish", 1, 0x0C0A, "Cancelar", "Aceptar"},
    {"ChineseTaiwan", 2, 0x0404, "取消", "確定"},
    {"ChinesePrc", 3, 0x0804, "取消", "确定"},
    {"Norwegian", 4, 0x0414, "Avbryt", "OK"},
    {"Dutch", 5, 0x0413, "Annuleren", "OK"},
};

class WindowLanguage : public SettingsFixture, public ::testing::WithParamInterface<LanguageCase> {
protected:
    const i18n::LanguageTexts& texts() const { return textsFor(GetParam().listIndex); }
    bool english() const { return GetParam().listIndex == i18n::EnglishIndex; }
    QString words(i18n::ProgramText text, const QStringList& args = {}) const { return i18n::words(texts(), text, args); }

    TForm1& startIn(const QStringList& args = {QStringLiteral("AUTOOFF")}) {
        vp.setUserLanguageId(GetParam().languageId);
        TForm1& f = start(args);
        vp.advance(500);
        f.ComPort->setText(QStringLiteral("COM%1").arg(Com));
        boxesBefore = vp.boxes().size();
        return f;
    }

    std::vector<platform::RecordedBox> newBoxes() const {
        return {vp.boxes().begin() + qsizetype(boxesBefore), vp.boxes().end()};
    }

    // The box's title and words are the language's; not English unless it is English (or
    // the language's own table has the English words, as the design's Dutch "Modem Error").
    void expectBox(const platform::RecordedBox& box, platform::BoxKind kind, const QString& text,
                   const QString& englishText) {
        EXPECT_EQ(box.kind, kind);
        EXPECT_EQ(box.text, text);
        if (!english()) {
            EXPECT_NE(box.text, englishText) << "English in " << texts().listText;
        }
        const i18n::ProgramText title = kind == platform::BoxKind::Error ? &ProgramTexts::BoxTitleError
                                                                         : &ProgramTexts::BoxTitleWarning;
        EXPECT_EQ(kind == platform::BoxKind::Error ? vp.shownWords().errorTitle : vp.shownWords().warningTitle,
                  words(title));
    }

    size_t boxesBefore = 0;
};

TEST_P(WindowLanguage, ARefusedFirmwareFileSaysWhyInTheLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.abs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("S00600004844521B\r\n" + QByteArray(250, 'F') + "\r\n");
    file.close();
    TForm1& f = startIn();
    f.Edit1->setText(path);

    f.UPGRADE->click();
    vp.advance(1000);

    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList values = {path, QStringLiteral("2"), QStringLiteral("250"), QStringLiteral("199")};
    const QString englishText = QStringLiteral("File \"%1\": line 2 has 250 characters; at most 199 can be sent.\r"
                                               "The upgrade did not start: nothing was sent to the TA.")
                                    .arg(path);
    expectBox(boxes[0], platform::BoxKind::Error,
              words(&ProgramTexts::LineTooLong, values) + QLatin1Char('\r') + words(&ProgramTexts::UpgradeNotStarted),
              englishText);
    if (english()) {
        EXPECT_EQ(boxes[0].text, englishText);
    }
    EXPECT_EQ(vp.openCount(Com), 0) << "nothing was sent";
}

TEST_P(WindowLanguage, AValueTooLongSaysWhyInTheLanguage) {
    attachScripted();
    TForm1& f = startIn();
    fillPage({});
    f.SPID1->setMaxLength(32767);
    f.SPID1->setText(QString(72, QLatin1Char('7')));

    f.Button3->click();
    vp.advance(5000);

    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList values = {QStringLiteral("SPID1"), QString::number(settings::MaxCommandChars)};
    expectBox(boxes[0], platform::BoxKind::Error, words(&ProgramTexts::ValueTooLong, values),
              i18n::english(&ProgramTexts::ValueTooLong, values));
    EXPECT_TRUE(device->received().isEmpty());
}

TEST_P(WindowLanguage, ALineLostInAWriteShowsTheModemErrorBoxInTheLanguage) {
    attachScripted();
    TForm1& f = startIn();
    fillPage({});
    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    runUntil([this] { return device->lines().size() >= 3; }, WriteLimitMs);

    vp.hangUp(Com);
    runUntil([&] { return f.Session.job() == Job::Idle; }, WriteLimitMs);

    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The design's own slot: Dutch has the English words there.
    const QString modemError = u(texts().status.MsgModemError);
    const QString englishText = u(textsFor(i18n::EnglishIndex).status.MsgModemError);
    if (modemError == englishText) {
        EXPECT_EQ(boxes[0].text, modemError);
    } else {
        expectBox(boxes[0], platform::BoxKind::Error, modemError, englishText);
    }
    EXPECT_EQ(vp.shownWords().errorTitle, words(&ProgramTexts::BoxTitleError));
}

// A TA that stops taking bytes after its erase: the box says, in the language, that its
// flash is erased and how many lines it was sent whole.
TEST_P(WindowLanguage, AStalledTransferSaysTheFlashIsErasedInTheLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.abs"));
    sim::FirmwareLayout layout;
    layout.lines = 100;
    layout.version = "ISDN TA KPX7710 V3.01";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(sim::generateFirmware(layout)));
    file.close();
    auto ta = attachTa(Com);
    TForm1& f = startIn();
    f.Edit1->setText(path);

    // The far end stops once the TA has 40 lines; the port has taken those handed to it.
    int whole = -1;
    std::function<void()> watch = [&] {
        const QByteArray written = vp.written(Com);
        const qsizetype erase = written.indexOf("Y\r");
        if (erase >= 0 && ta->received().mid(erase + 2).count('\r') >= 40) {
            whole = int(written.mid(erase + 2).count('\r'));
            vp.stopTaking(Com, 0);
            return;
        }
        vp.schedule(vp.nowMs() + 1, platform::VirtualPlatform::Kind::Line, watch);
    };
    vp.schedule(vp.nowMs() + 1, platform::VirtualPlatform::Kind::Line, watch);
    f.UPGRADE->click();
    runUntil([&] { return whole >= 0 && f.Session.job() == Job::Idle; }, 120000);

    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList values = {path, QStringLiteral("10"), QString::number(whole), QStringLiteral("100")};
    expectBox(boxes[0], platform::BoxKind::Error, words(&ProgramTexts::TransferStalledErased, values),
              i18n::english(&ProgramTexts::TransferStalledErased, values));
    EXPECT_LT(whole, 100);
}

// An error raised with a program text ends its handler in a box worded in the language:
// here TYPE= with no number, read before the window is shown.
TEST_P(WindowLanguage, AnErrorThatEndsAHandlerIsWordedInTheLanguage) {
    vp.setUserLanguageId(GetParam().languageId);
    start({QStringLiteral("AUTOOFF"), QStringLiteral("TYPE=x")});
    ASSERT_FALSE(vp.boxes().empty());
    expectBox(vp.boxes().front(), platform::BoxKind::Error, words(&ProgramTexts::NotAnInteger, {QStringLiteral("x")}),
              QStringLiteral("'x' is not a valid integer value"));
}

// Upgrade during a settings write: refused, and the status line says the write must end.
TEST_P(WindowLanguage, AnUpgradeClickDuringAWriteSaysWhyNothingHappens) {
    attachScripted();
    TForm1& f = startIn();
    fillPage({});
    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite);
    vp.advance(1500);

    f.UPGRADE->click();

    EXPECT_EQ(f.Panel14->text(), words(&ProgramTexts::UpgradeDuringWrite));
    if (!english()) {
        EXPECT_NE(f.Panel14->text(), i18n::english(&ProgramTexts::UpgradeDuringWrite));
    }
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_EQ(f.Session.job(), Job::SettingsWrite) << "the write goes on";
    runUntil([this] { return writeOver(); }, WriteLimitMs);
    EXPECT_EQ(writeLines().size(), 12u);
}

// The window's accessible names and the file dialog's title follow the language, also when
// it is chosen in the Language box.
TEST_P(WindowLanguage, AccessibleNamesAndDialogTitlesFollowTheLanguageBox) {
    vp.setUserLanguageId(0x0409);
    TForm1& f = start({QStringLiteral("AUTOOFF")});
    f.Language->setItemIndex(GetParam().listIndex);
    f.LanguageChange();

    EXPECT_EQ(f.SpeedButton1->accessibleName(), words(&ProgramTexts::DetectModemName));
    EXPECT_EQ(f.SpeedButton2->accessibleName(), words(&ProgramTexts::ChooseFileName));
    EXPECT_EQ(f.Language->accessibleName(), words(&ProgramTexts::LanguageName));
    EXPECT_EQ(f.Memo1->accessibleName(), words(&ProgramTexts::ConsoleName));
    if (!english()) {
        EXPECT_NE(f.SpeedButton1->accessibleName(), i18n::english(&ProgramTexts::DetectModemName));
    }

    f.SpeedButton2->click();
    f.Edit2DblClick();
    std::vector<QString> titles;
    for (const platform::OpenDialogSettings& shown : vp.dialogsShown()) titles.push_back(shown.title);
    EXPECT_EQ(titles, (std::vector<QString>{words(&ProgramTexts::UpgradeFileTitle), words(&ProgramTexts::InitFileTitle)}));
    for (const platform::OpenDialogSettings& shown : vp.dialogsShown()) {
        EXPECT_TRUE(shown.filter.startsWith(words(&ProgramTexts::FilterUpgradeFile) + QLatin1String("|*.abs|"))) << shown.filter.toStdString();
        EXPECT_TRUE(shown.filter.contains(words(&ProgramTexts::FilterAllFiles) + QLatin1String("|*.*|"))) << shown.filter.toStdString();
    }
}

// Qt's own words follow the language where Qt ships a translation: the file dialog's
// buttons and a message box's, as the program's real dialogs show them.
TEST_P(WindowLanguage, QtsOwnDialogsSpeakTheLanguage) {
    const QString names = QString::fromLatin1(texts().qtTranslations);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool shipped = names.isEmpty();
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        shipped = shipped || QFile::exists(folder + QStringLiteral("/qtbase_") + name + QStringLiteral(".qm"));
    if (!shipped) GTEST_SKIP() << "Qt ships no translation for " << texts().listText << " here (qt6-translations-l10n)";

    vp.setUserLanguageId(GetParam().languageId);
    TForm1& f = start({QStringLiteral("AUTOOFF")});

    // An edit box's context menu: "Undo" in Qt's words for the language.
    const std::unique_ptr<QMenu> menu(f.SPID1->createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    const QString undo = menu->actions().constFirst()->text().section(QLatin1Char('\t'), 0, 0);
    if (english()) {
        EXPECT_EQ(undo, QStringLiteral("&Undo"));
    } else {
        EXPECT_NE(undo, QStringLiteral("&Undo")) << texts().listText;
    }

    platform::QtPlatform qt;
    qt.setShownWords(vp.shownWords());

    auto buttonTexts = [](QWidget* dialog) {
        QStringList texts;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible()) texts << button->text().remove(QLatin1Char('&'));
        return texts;
    };
    QStringList dialogButtons;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialogButtons = buttonTexts(dialog);
        dialog->reject();
    });
    platform::OpenDialogSettings settings;
    settings.title = words(&ProgramTexts::UpgradeFileTitle);
    EXPECT_FALSE(qt.runOpenDialog(settings));
    EXPECT_TRUE(dialogButtons.contains(u(GetParam().qtCancel))) << dialogButtons.join(QLatin1Char('|')).toStdString();

    QString boxTitle;
    QStringList boxButtons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxTitle = box->windowTitle();
        boxButtons = buttonTexts(box);
        box->accept();
    });
    qt.showMessage(platform::BoxKind::Error, QStringLiteral("x"));
    EXPECT_EQ(boxTitle, words(&ProgramTexts::BoxTitleError));
    EXPECT_EQ(boxButtons, QStringList{u(GetParam().qtOk)});
}

INSTANTIATE_TEST_SUITE_P(SixLanguages, WindowLanguage, ::testing::ValuesIn(Languages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
