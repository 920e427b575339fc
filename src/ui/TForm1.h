#pragma once
// The main window: every control and handler of the design, as a view of one TA session.
// The dialogue with the TA lives in the session (core/); the handlers here hand the
// user's clicks to it and show what it reports. The class is one; its member functions
// are defined in the folder of the part they belong to:
//   Design.cpp, Pictures.cpp, Events.cpp   the controls, their places and texts, wiring
//   View.cpp        the handlers that hand jobs to the session, and its reports shown
//   Startup.cpp     start-up, end, resize;  CommandLine.cpp  the program's options
//   Page.cpp        the TA SETTING page;    FileChoice.cpp   the file dialogs
//                   (the page's limits and checks are the settings table's, core/Settings.h)
//   Console.cpp     the debug console's keys, control keys included
//   Language.cpp, Captions.cpp, StatusTexts.cpp   the language choice and its texts
//   Words.cpp       the program's own texts in the language shown, Qt's own words

#include "core/Session.h"
#include "i18n/Texts.h"
#include "platform/Platform.h"
#include "widgets/Controls.h"

#include <QStringList>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The POTS group's values of the last read-back, kept for the group's Cancel button.
struct SavedSettings {
    int DialS = 0;
    int CodeC = 0;
    int CallC = 0;
    QString MSN1, SAD1, MSN2, SAD2, MSN3, SAD3, MSN4, SAD4;
};

// The window's own state: the layout it keeps and the language in force.
struct WindowState {
    int32_t DebugMode = 0;
    int32_t BaseWidth = 0;
    int32_t BaseHeight = 0;
    int32_t Edit1Left = 0;
    int32_t Edit1Width = 0;
    int32_t ProgressLeft = 0;
    int32_t ProgressWidth = 0;
    int32_t ComPortLeft = 0;

    int32_t LangCode = 0;
    int32_t ChineseVariant = 0;

    SavedSettings CurSettings;
};

class TForm1 : public QWidget, public WindowState, private SessionObserver, private SessionView {
public:
    // args: the program's arguments, without the program's own path.
    TForm1(platform::Platform& platform, const QStringList& args, QWidget* parent = nullptr);
    ~TForm1() override;

    platform::Platform& platform() { return platform_; }

    // ---- start-up, end, resize, command line
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void GetParamStr();

    // ---- the handlers, each handing its job to the session
    void Label1Click();
    void UPGRADEClick();
    void CancelClick();
    void Edit1DblClick();
    void Edit2DblClick();
    // The open-file dialog's filter pairs, "*.abs" files and all files, named in the
    // language shown.
    QString OpenDialogFilter() const;
    void Memo1KeyPress(char key);
    void Button2Click();
    void Button1Click();
    void Button5Click();
    void CountryTypeChange();
    void SetPotsClick();
    // Typing into the edit boxes and the dial standby box stops where their command is full
    // (an MSN and its SAD share one); a box always takes at least the text it holds, so a
    // value the read-back showed is never cut. Called at start and on every change of them.
    void LimitSettingInputs();
    // Puts a text into a setting box whole, whatever its typing limit.
    void SetSettingText(QLineEdit* box, const QString& text);
    // The box that holds a typed field of the settings table (null for a field chosen from
    // a list), and the names a box gives a field or a whole setting: the page's captions,
    // in the window's language ("POTS1 MSN", "POTS1 MSN/SAD").
    QLineEdit* SettingBox(settings::FieldId field);
    QString SettingFieldName(settings::FieldId field);
    QString SettingName(const settings::Setting& setting);
    // The text of the box that refuses the page's values, when settings::checkRecord finds
    // a value that cannot go to the TA whole and unchanged (a command too long, a character
    // the TA cannot receive).
    std::optional<QString> CheckSettingsToWrite();

    // ---- the language
    unsigned GetCountryCode();
    // The words of the start-up language, before anything can show one: a start-up that
    // fails before the language is applied still shows whole texts and boxes.
    void LoadStartupStatusTexts();
    void ApplyStartupLanguage();
    void LanguageChange();
    void ChangeLanguage();
    void MsgPrompt(unsigned Language);
    // The language of the status slots: the session's moments and boxes are worded in it
    // as they come (MsgPrompt changes it; a text already shown stays).
    const i18n::LanguageTexts& StatusLanguage() const { return *statusLanguage_; }
    void ChangeCountry(unsigned Language);

    // ---- the program's own texts (Words.cpp), in the language shown
    QString Words(i18n::ProgramText text, const QStringList& args = {}) const;
    QString Words(const i18n::Message& message) const;
    // The language's words go everywhere the program shows some of its own: the boxes'
    // titles and the errors that end a handler, Qt's own dialogs and menus (Qt's
    // translations for the language, where Qt has them), the accessible names.
    void UseLanguageWords(const i18n::LanguageTexts& texts);

    // Shows a text in the status line Panel14.
    void ShowStatus(const QString& text);
    // Modal box of the error or warning kind with one OK button.
    void MessageDlg(const QString& text, platform::BoxKind kind);
    // Repaints the whole window at once.
    void RepaintNow();
    // Repaints the status line and the gauge at once: all that changes while a file
    // transfer holds the window's thread, at a fraction of a whole window's cost.
    void RepaintProgressNow();

    // ---- the design's controls (Qt object names equal these names)
    QTabWidget* TabUpGrade = nullptr;
    QWidget* PageUpgrade = nullptr;
    QWidget* PageSetting = nullptr;

    platform::ListBox* ListBox1 = nullptr;
    platform::ListBox* ListBox2 = nullptr;
    platform::ListBox* ListBox3 = nullptr;
    platform::ListBox* ListBox4 = nullptr;
    platform::ListBox* ListBox5 = nullptr;
    platform::ListBox* ListBox6 = nullptr;
    platform::ListBox* ListBox7 = nullptr;
    platform::ListBox* ResponseList = nullptr;
    platform::Button* Button4 = nullptr;

    // UPGRADE page
    QGroupBox* Firmware = nullptr;
    platform::ClickLabel* Label1 = nullptr;
    platform::ComboBox* ComPort = nullptr;
    platform::SpeedButton* SpeedButton1 = nullptr;
    platform::SpeedButton* SpeedButton2 = nullptr;
    platform::ComboBox* Language = nullptr;
    QLabel* Label3 = nullptr;
    platform::EditBox* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    platform::EditBox* Edit2 = nullptr;
    QLabel* ICtype = nullptr;
    platform::ComboBox* TypeBox = nullptr;
    QLabel* Label4 = nullptr;
    platform::Gauge* Progress = nullptr;
    platform::Panel* Panel1 = nullptr;
    platform::Panel* Panel2 = nullptr;
    platform::Panel* Panel3 = nullptr;
    platform::Panel* Panel4 = nullptr;
    platform::Panel* Panel5 = nullptr;
    platform::Panel* Panel7 = nullptr;
    platform::Panel* Panel9 = nullptr;
    platform::Panel* Panel11 = nullptr;
    platform::Panel* Panel12 = nullptr;
    platform::Panel* Panel13 = nullptr;
    platform::Panel* Panel14 = nullptr;
    platform::Memo* Memo1 = nullptr;
    platform::Button* UPGRADE = nullptr;
    platform::Button* Cancel = nullptr;

    // TA SETTING page
    QLabel* Label5 = nullptr;
    platform::ComboBox* CountryType = nullptr;
    QLabel* Label6 = nullptr;
    platform::EditBox* SPID1 = nullptr;
    QLabel* Label7 = nullptr;
    platform::EditBox* SPID2 = nullptr;
    platform::Button* SetPots = nullptr;
    platform::Button* Button3 = nullptr;
    platform::Button* Button5 = nullptr;
    QGroupBox* PotsSet = nullptr;
    QLabel* Label8 = nullptr;
    platform::ComboBox* DialS = nullptr;
    QLabel* Label9 = nullptr;
    platform::RadioGroup* CodeC = nullptr;
    platform::RadioGroup* CallC = nullptr;
    QGroupBox* Pots1 = nullptr;
    QGroupBox* Pots2 = nullptr;
    platform::Button* Button2 = nullptr;
    platform::Button* Button1 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label12 = nullptr;
    platform::EditBox* MSN1 = nullptr;
    platform::EditBox* MSN2 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label13 = nullptr;
    platform::EditBox* SAD1 = nullptr;
    platform::EditBox* SAD2 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label16 = nullptr;
    platform::EditBox* MSN3 = nullptr;
    platform::EditBox* MSN4 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label17 = nullptr;
    platform::EditBox* SAD3 = nullptr;
    platform::EditBox* SAD4 = nullptr;

    // Components without a window
    platform::OpenDialogSettings OpenDialog1;

    // The dialogue with the TA: port, timers, state, console model and scripts.
    TaSession Session;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();     // the design
    void ConnectEvents();      // every event wired to its handler in one place

    // ---- SessionObserver: what the session reports, shown in the controls (View.cpp)
    // Worded in the language shown as they come: a text already shown stays as it is.
    void statusShown(const StatusEvent& event) override;
    void boxShown(const SessionBox& box) override;
    void versionShown(VersionRow row, const QString& text) override;
    void portShown(int com) override;
    void gaugeRange(int maxValue) override;
    void gaugeProgress(int value) override;
    void consoleAdded(const QString& text) override;
    void consoleCleared() override;
    void repaintNow(bool progressOnly) override;
    void scriptLineSelected(ScriptId list, int index) override;
    void settingsRead(const settings::ReadBack& values) override;
    void writeNoticeDone() override;
    void programBox(platform::BoxKind kind, const std::vector<i18n::Message>& lines) override;
    void valueRefusedBox(const settings::Refusal& refusal) override;
    void jobEnded(const JobResult& result) override;
    // The page's values as a write sends them, read at each of its steps.
    settings::SettingsRecord settingsToWrite();

    // Qt's translations for the language shown: which ones are in, and the translator.
    void LoadQtTranslations(const QString& names);

    platform::Platform& platform_;
    QStringList args_;
    const i18n::LanguageTexts* shownTexts_ = &i18n::textsFor(i18n::EnglishIndex);
    const i18n::LanguageTexts* statusLanguage_ = &i18n::textsFor(i18n::EnglishIndex);
    QString qtTranslationNames_;
    std::unique_ptr<QTranslator> qtTranslator_;
};
