#pragma once
// The main window and the whole logic of the tool. The class is one; its member
// functions are defined in the folder of the subsystem they belong to:
//   ui/        the design (controls, places, texts, pictures, hidden lists)
//   app/       start-up, end, resize, the command line
//   serial/    receive handlers, reply matcher, detection, console search
//   upgrade/   scripts, script runner, file transfers, file choice, debug console
//   settings/  settings sequencer, read-back, write, the settings page
//   i18n/      language choice, status message table, caption tables

#include "app/SharedState.h"
#include "platform/CommPort.h"
#include "platform/Controls.h"
#include "platform/Platform.h"
#include "platform/Timer.h"

#include <QStringList>
#include <QTabWidget>
#include <QWidget>

class TForm1;

// A timer of the window: its tick runs the member function it is pointed at.
class FormTimer : public platform::Timer {
public:
    using Handler = void (TForm1::*)();
    FormTimer(platform::Platform& platform, TForm1& form, int intervalMs, bool enabled, Handler handler)
        : platform::Timer(platform, intervalMs, enabled), form_(form), handler_(handler) {}
    void setOnTimer(Handler handler) { handler_ = handler; }
    Handler onTimer() const { return handler_; }

protected:
    void tick() override;

private:
    TForm1& form_;
    Handler handler_;
};

class TForm1 : public QWidget, public SharedState {
public:
    using ReceiveHandler = void (TForm1::*)(const char* Buffer, int BufferLength);

    // args: the program's arguments, without the program's own path.
    TForm1(platform::Platform& platform, const QStringList& args, QWidget* parent = nullptr);
    ~TForm1() override;

    platform::Platform& platform() { return platform_; }

    // ---- app/: start-up, end, resize, command line
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void GetParamStr();

    // ---- serial/: receive side
    void Comm1ReceiveData(const char* Buffer, int BufferLength);
    void Comm1ReceiveClear(const char* Buffer, int BufferLength);
    void WaitString(const char* text);
    void ClearBuffer();
    void setReceiveHandler(ReceiveHandler handler) { OnReceiveData = handler; }
    ReceiveHandler receiveHandler() const { return OnReceiveData; }

    // ---- serial/: detection
    void Label1Click();
    void Timer1Timer();
    void Timer3Timer();
    void Timer2Timer();
    int SearchVer(int StartLine, const char* Name);
    int GetPort();
    void ClearID();
    void ClearAllID();

    // ---- upgrade/
    static void GetCommand(const char* line, char* command, char* reply);
    platform::ListBox* ScriptList();  // the script WorkMode selects; nullptr outside 0..3
    void UPGRADEClick();
    void SendCMD();
    void CheckResponse();
    bool SearchString(const char* text);
    void Timer2C();
    void CancelClick();
    void SendFile(const QString& FileName, int Mode);
    void Send2File(const QString& FileName, int Mode);
    void TransferLines(const QString& FileName, int Mode,
                       const std::function<void(const QByteArray&)>& sendLine);
    void Edit1DblClick();
    void Edit2DblClick();
    void Memo1KeyPress(char key);

    // ---- settings/
    void GetSetCMD();
    void GetSetCMDP();
    // Write direction: completes CmdBuf from the page; false when the write was abandoned
    // (the TA did not confirm the first command).
    bool CompleteSetCommand();
    void EndSettingsWrite();    // write direction: the end of the set list
    void Button2Click();
    void Button1Click();
    void Button5Click();
    void CountryTypeChange();
    void SetPotsClick();
    // Gives the edit boxes and the dial standby box the most characters their command can
    // carry, so no command is ever cut. Called once at start.
    void LimitSettingInputs();

    // ---- i18n/
    unsigned GetCountryCode();
    void ApplyStartupLanguage();
    void LanguageChange();
    void ChangeLanguage();
    void MsgPrompt(unsigned Language);
    void ChangeCountry(unsigned Language);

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
    FormTimer Timer1;
    FormTimer Timer2;
    FormTimer Timer3;
    platform::CommPort Comm1;
    platform::OpenDialogSettings OpenDialog1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();     // ui/: the design
    void ConnectEvents();      // ui/: every event wired to its handler in one place
    void Deliver(const char* buffer, int length);  // runs the installed receive handler

    platform::Platform& platform_;
    QStringList args_;
    ReceiveHandler OnReceiveData = &TForm1::Comm1ReceiveData;
};
