// The Qt backend of the platform layer: the locale and port tables, the dialog and box
// conversions, the real clock and timers, messages without widgets, the local port in real
// time over a pseudo-terminal (the test holds the master side, the backend opens the
// slave as COM3), and the widget-free backend on a thread of its own.

#include "platform/LangId.h"
#include "platform/QtCorePlatform.h"
#include "serial/CommPort.h"
#include "serial/LocalPort.h"
#include "serial/PortMap.h"
#include "widgets/QtPlatform.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace platform;

constexpr int WaitLimitMs = 10000;  // generous: the tests run under sanitizers on 2 cores

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char* name, const QByteArray& value) {
        save(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
        saved_.emplace_back(QByteArray(name), old);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// Collects what the backend writes to standard error.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fclose(file_);
    }
    QString text() {
        std::fflush(stderr);
        QByteArray all;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, qsizetype(n));
        return QString::fromLocal8Bit(all);
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

// ---------------------------------------------------------------- language identifiers

struct LocaleCase {
    const char* locale;
    quint16 langId;
};

TEST(LangIdTest, LocaleNamesMapToWindowsLanguageIdentifiers) {
    const LocaleCase cases[] = {
        // the languages the window has texts for, in their variants
        {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"nl_NL", 0x0413},
        {"nl_BE", 0x0813}, {"nb_NO", 0x0414}, {"nn_NO", 0x0814}, {"no_NO", 0x0414},
        // others, which the window shows in English
        {"de_DE", 0x0407}, {"fr_FR", 0x040C}, {"it_IT", 0x0410}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412},
        {"sv_SE", 0x041D}, {"da_DK", 0x0406}, {"fi_FI", 0x040B}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
        {"ru_RU", 0x0419},
        // codeset and modifier do not change the language
        {"zh_TW.Big5", 0x0404}, {"zh_CN.GB2312", 0x0804}, {"nl_BE.UTF-8@euro", 0x0813},
        {"de_DE@euro", 0x0407}, {"en_GB.ISO-8859-1", 0x0809},
        // letter case and separators as other systems write them
        {"ZH_tw", 0x0404}, {"zh-TW", 0x0404}, {"es-MX.UTF-8", 0x080A},
        // a language alone, or with a country that has no row: its default
        {"zh", 0x0804}, {"es", 0x040A}, {"nl", 0x0413}, {"nb", 0x0414}, {"nn", 0x0814},
        {"zh_XX", 0x0804}, {"de_BR", 0x0407},
        // no language the table knows: English (United States)
        {"C", 0x0409}, {"POSIX", 0x0409}, {"", 0x0409}, {"C.UTF-8", 0x0409}, {"xx_YY", 0x0409},
        {"  ", 0x0409},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(langIdFromLocale(QString::fromLatin1(c.locale)), c.langId);
    }
}

TEST(LangIdTest, TheMessageLocaleComesFromLcAllThenLcMessagesThenLang) {
    struct EnvCase {
        const char* lcAll;  // nullptr: unset
        const char* lcMessages;
        const char* lang;
        quint16 langId;
    };
    const EnvCase cases[] = {
        {"nl_NL.UTF-8", "de_DE", "fr_FR", 0x0413},
        {"", "zh_TW.Big5", "fr_FR", 0x0404},
        {nullptr, "es_MX", "fr_FR", 0x080A},
        {"", "", "nn_NO", 0x0814},
        {nullptr, nullptr, "zh_CN.GB2312", 0x0804},
        {"C", "de_DE", "nl_BE", 0x0409},  // LC_ALL set to C still decides
        {"", "", "", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("LC_ALL=%1 LC_MESSAGES=%2 LANG=%3")
                         .arg(QLatin1String(c.lcAll ? c.lcAll : "(unset)"),
                              QLatin1String(c.lcMessages ? c.lcMessages : "(unset)"),
                              QLatin1String(c.lang ? c.lang : "(unset)"))
                         .toStdString());
        EnvGuard env;
        const std::pair<const char*, const char*> vars[] = {
            {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        for (const auto& [name, value] : vars) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        }
        EXPECT_EQ(langIdFromLocaleEnv(), c.langId);
        EXPECT_EQ(QtPlatform().userLanguageId(), c.langId);
    }
}

// A program started from the macOS Finder has no locale variable at all: the system's
// locale decides there; any variable that is set still wins.
TEST(LangIdTest, TheSystemLocaleDecidesOnlyWhenNoVariableIsSet) {
    struct SystemCase {
        std::map<std::string, QString> variables;
        const char* systemLocale;
        quint16 langId;
    };
    const SystemCase cases[] = {
        {{}, "es_ES", 0x0C0A},
        {{}, "zh_TW", 0x0404},
        {{}, "nb_NO", 0x0414},
        {{{"LANG", QString()}, {"LC_ALL", QString()}}, "nl_BE", 0x0813},  // empty is unset
        {{{"LANG", QStringLiteral("de_DE.UTF-8")}}, "es_ES", 0x0407},
        {{{"LC_MESSAGES", QStringLiteral("C")}}, "es_ES", 0x0409},
        {{}, "", 0x0409},  // elsewhere none is passed: English
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.systemLocale);
        const auto variable = [&c](const char* name) {
            const auto value = c.variables.find(name);
            return value != c.variables.end() ? value->second : QString();
        };
        EXPECT_EQ(langIdFromLocaleVariables(variable, QLatin1String(c.systemLocale)), c.langId);
    }
}

// ---------------------------------------------------------------- port mapping

TEST(PortMapTest, EachComNumberHasItsDefaultDevice) {
    EnvGuard env;
    for (int n = FirstComNumber; n <= LastComNumber; ++n) env.unset(portVariableName(n).toLatin1().constData());
#if defined(Q_OS_LINUX)
    const char* expected[] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
                              "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",   "/dev/ttyS3"};
    // With no port present (the ports this machine has would take the first slots).
    const ComSlots noPortPresent = mapComSlots({}, {}, defaultDevices());
    for (int n = FirstComNumber; n <= LastComNumber; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(noPortPresent[std::size_t(n - 1)].device, QLatin1String(expected[n - 1]));
    }
    // The live map is the same rule over the ports the system lists.
    const ComSlots live = currentComSlots();
    for (int n = FirstComNumber; n <= LastComNumber; ++n) EXPECT_EQ(devicePathForCom(n), live[std::size_t(n - 1)].device);
#else
    GTEST_SKIP() << "the default devices are Linux names";
#endif
}

TEST(PortMapTest, TheVariableNamesAnyPathAndOnlyForItsOwnPort) {
    EnvGuard env;
    for (int n = FirstComNumber; n <= LastComNumber; ++n) env.unset(portVariableName(n).toLatin1().constData());
    env.set("ISDN_TA_COM4", "/tmp/ta-sim/link");
    env.set("ISDN_TA_COM7", "");  // empty: as if unset
    env.set("ISDN_TA_COM9", "/dev/ttyS9");
    EXPECT_EQ(portVariableName(4), QLatin1String("ISDN_TA_COM4"));
    EXPECT_EQ(devicePathForCom(4), QLatin1String("/tmp/ta-sim/link"));
#if defined(Q_OS_LINUX)
    // The other slots keep their defaults (with no port present to take them first).
    SlotDevices variables;
    variables[3] = QStringLiteral("/tmp/ta-sim/link");
    const ComSlots noPortPresent = mapComSlots(variables, {}, defaultDevices());
    EXPECT_EQ(noPortPresent[2].device, QLatin1String("/dev/ttyUSB0"));
    EXPECT_EQ(noPortPresent[6].device, QLatin1String("/dev/ttyS2"));
    EXPECT_EQ(currentComSlots()[3].device, QLatin1String("/tmp/ta-sim/link"));
#endif
    // Only COM1..COM8 exist for the system.
    EXPECT_EQ(devicePathForCom(0), QString());
    EXPECT_EQ(devicePathForCom(9), QString());
}

// ---------------------------------------------------------------- dialogs and boxes

TEST(OpenDialogTest, WindowsFiltersBecomeQtNameFiltersOnePerPair) {
    struct FilterCase {
        const char* windows;
        QStringList qt;
    };
    const FilterCase cases[] = {
        // the window's own filter; its third pair is a blank name and a blank pattern
        {"Upgrage File|*.abs|All file|*.*| | ",
         {QStringLiteral("Upgrage File (*.abs)"), QStringLiteral("All file (*.*)"), QStringLiteral("*")}},
        {"Firmware|*.abs;*.hex", {QStringLiteral("Firmware (*.abs *.hex)")}},
        {"Text files|*.txt|", {QStringLiteral("Text files (*.txt)")}},
        {"Loader", {QStringLiteral("Loader (*)")}},
        {"|*.s37", {QStringLiteral("*.s37")}},
        {"", {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(qtNameFilters(QString::fromLatin1(c.windows)), c.qt);
    }
}

TEST(OpenDialogTest, TheInitialNameEitherSelectsAFileOrActsAsFilter) {
    const QString windowFilter = QStringLiteral("Upgrage File|*.abs|All file|*.*| | ");
    struct StartCase {
        const char* what;
        int filterIndex;
        const char* fileName;
        QString selectedFilter;
        QString selectedFile;
        qsizetype filterCount;
    };
    const StartCase cases[] = {
        // the two choices of the UPGRADE page: the pattern decides what shows
        {"upgrade file", 3, "*.abs", QStringLiteral("Upgrage File (*.abs)"), QString(), 3},
        {"init file", 2, "*.abs", QStringLiteral("Upgrage File (*.abs)"), QString(), 3},
        // a pattern no filter has is added as a filter of its own
        {"other pattern", 1, "*.s37", QStringLiteral("*.s37"), QString(), 4},
        // a plain name is preselected; the index (from 1) picks the filter
        {"named file", 2, "fw.abs", QStringLiteral("All file (*.*)"), QStringLiteral("fw.abs"), 3},
        {"index 3", 3, "fw.abs", QStringLiteral("*"), QStringLiteral("fw.abs"), 3},
        {"index out of range", 7, "", QStringLiteral("Upgrage File (*.abs)"), QString(), 3},
        {"index 0", 0, "", QStringLiteral("Upgrage File (*.abs)"), QString(), 3},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDialogSettings settings;
        settings.filter = windowFilter;
        settings.filterIndex = c.filterIndex;
        settings.fileName = QString::fromLatin1(c.fileName);
        const OpenDialogStart start = openDialogStart(settings);
        EXPECT_EQ(start.selectedFilter, c.selectedFilter);
        EXPECT_EQ(start.selectedFile, c.selectedFile);
        EXPECT_EQ(start.nameFilters.size(), c.filterCount);
        EXPECT_TRUE(start.nameFilters.contains(start.selectedFilter));
    }
}

// Closes whatever modal window is open, as Esc would, so that the modal loop ends.
void rejectOpenModals() {
    for (int left = 8; left > 0; --left) {  // bounded: a window that refuses to close must not loop
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

// Runs `act` on the modal widget once it is shown (the caller then runs the modal loop).
// If no modal window shows, or `act` leaves it open (a failed check returns early), the
// test fails and the open modal windows are rejected, so the binary never hangs.
void whenModalShown(std::function<void(QWidget*)> act) {
    struct Watch {
        int tries = 0;
        bool acted = false;
        QPointer<QWidget> modal;  // the one `act` ran on
    };
    auto* poll = new QTimer;
    auto watch = std::make_shared<Watch>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, watch, act = std::move(act)] {
        if (!watch->acted) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                watch->acted = true;
                watch->modal = modal;
                act(modal);
            }
        }
        const bool closed = watch->acted && (watch->modal.isNull() || !watch->modal->isVisible());
        const bool givenUp = !closed && ++watch->tries > WaitLimitMs / 10;
        if (givenUp) {
            ADD_FAILURE() << (watch->acted ? "the modal window stayed open" : "no modal window was shown");
        }
        if (closed || givenUp) {
            poll->stop();
            poll->deleteLater();
        }
        if (givenUp) rejectOpenModals();
    });
    poll->start(10);
}

TEST(MessageBoxTest, BoxesHaveKindTitleOneOkButtonAndLineBreaksForCr) {
    struct BoxCase {
        BoxKind kind;
        QString text;
        QMessageBox::Icon icon;
        QString title;
        QString shown;
    };
    const BoxCase cases[] = {
        {BoxKind::Error, QStringLiteral("      Modem detect error\rClick [COM PORT] to detect again."),
         QMessageBox::Critical, QStringLiteral("Error"),
         QStringLiteral("      Modem detect error\nClick [COM PORT] to detect again.")},
        {BoxKind::Warning, QStringLiteral("File not found\r\nC:\\fw<1>.abs"), QMessageBox::Warning,
         QStringLiteral("Warning"), QStringLiteral("File not found\nC:\\fw<1>.abs")},
        {BoxKind::Error, QStringLiteral("a\r\rb"), QMessageBox::Critical, QStringLiteral("Error"),
         QStringLiteral("a\n\nb")},
    };
    QtPlatform p;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(messageBoxText(c.text), c.shown);
        bool seen = false;
        whenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), c.title);
            EXPECT_EQ(box->text(), c.shown);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);  // "<1>" is no markup
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        p.showMessage(c.kind, c.text);
        EXPECT_TRUE(seen);
    }
}

TEST(OpenDialogTest, TheDialogStartsAsSetAndReturnsTheFullPathOrNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"new.abs", "old.hex"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    struct DialogCase {
        const char* what;
        QString pick;  // empty: cancel
        std::optional<QString> result;
    };
    const DialogCase cases[] = {
        {"chosen file", dir.filePath(QStringLiteral("new.abs")),
         QDir::toNativeSeparators(dir.filePath(QStringLiteral("new.abs")))},
        // a typed name without an extension gets the default one
        {"typed name", QStringLiteral("loader"), QDir::toNativeSeparators(dir.filePath(QStringLiteral("loader.hex")))},
        {"cancelled", QString(), std::nullopt},
    };
    QtPlatform p;
    OpenDialogSettings settings;
    settings.filter = QStringLiteral("Upgrage File|*.abs|All file|*.*| | ");
    settings.filterIndex = 3;
    settings.fileName = QStringLiteral("*.abs");
    settings.title = QStringLiteral("Upgrade File");
    settings.defaultExt = QStringLiteral("hex");
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        whenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), QLatin1String("Upgrade File"));
            EXPECT_EQ(dialog->selectedNameFilter(), QLatin1String("Upgrage File (*.abs)"));
            EXPECT_EQ(dialog->nameFilters().size(), 3);
            EXPECT_EQ(dialog->defaultSuffix(), QLatin1String("hex"));
            if (c.pick.isEmpty()) {
                dialog->reject();
                return;
            }
            // As the user does: the name goes into the name box, then Open is pressed.
            // (selectFile() would not do here: it leaves the name box alone once that box
            // has the focus, and then Open only enters the folder.)
            auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(nameBox, nullptr);
            ASSERT_NE(buttons, nullptr);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            nameBox->setText(c.pick);
            EXPECT_TRUE(open->isEnabled());
            open->click();
        });
        EXPECT_EQ(p.runOpenDialog(settings), c.result);
        EXPECT_TRUE(seen);
    }
    QDir::setCurrent(savedCwd);
}

// ---------------------------------------------------------------- clock, holds, timers, repaint

// The widget-free backend's hold (isdn-ta-cli's sessions); the window's, which paints
// meanwhile, is in hold_test.cpp.
TEST(QtPlatformTest, HoldSleepsTheWholeTimeAndHandlesNoEvent) {
    QtCorePlatform p;
    int fires = 0;
    auto timer = p.createTimer([&] { ++fires; });
    timer->start(1);
    bool posted = false;
    QMetaObject::invokeMethod(qApp, [&] { posted = true; }, Qt::QueuedConnection);

    const qint64 before = p.nowMs();
    p.holdMs(120);
    EXPECT_GE(p.nowMs() - before, 120);
    EXPECT_FALSE(posted);
    EXPECT_EQ(fires, 0);

    // Afterwards they are handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted && fires > 0; }, WaitLimitMs));
    timer->stop();
}

TEST(QtPlatformTest, TimerRepeatsRestartsWithANewIntervalAndStops) {
    QtPlatform p;
    int fires = 0;
    auto timer = p.createTimer([&] { ++fires; });
    timer->start(60000);
    timer->start(2);  // the new interval counts from now
    EXPECT_TRUE(QTest::qWaitFor([&] { return fires >= 5; }, WaitLimitMs));
    timer->stop();
    const int stoppedAt = fires;
    QTest::qWait(50);
    EXPECT_EQ(fires, stoppedAt);
}

class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

TEST(QtPlatformTest, RepaintPaintsTheWindowAndItsChildrenBeforeReturning) {
    QtPlatform p;
    PaintCounter window;
    window.resize(200, 100);
    auto* child = new PaintCounter(&window);
    child->setGeometry(10, 10, 50, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    window.paints = child->paints = 0;

    p.repaintNow([&] { window.repaint(); });
    EXPECT_GE(window.paints, 1);
    EXPECT_GE(child->paints, 1);
}

TEST(QtPlatformTest, ARegionRepaintPaintsOnlyTheChildrenInItBeforeReturning) {
    QtPlatform p;
    PaintCounter window;
    window.resize(200, 100);
    auto* inside = new PaintCounter(&window);
    inside->setGeometry(10, 10, 50, 30);
    auto* outside = new PaintCounter(&window);
    outside->setGeometry(120, 50, 50, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    window.paints = inside->paints = outside->paints = 0;

    p.repaintNow([&] { window.repaint(QRegion(inside->geometry())); });
    EXPECT_GE(window.paints, 1);
    EXPECT_GE(inside->paints, 1);
    EXPECT_EQ(outside->paints, 0);
}

// A transfer asks for a repaint after each of its thousands of lines: one that comes within
// a serving interval of the last paint is skipped, and the widgets' own update requests
// paint the latest state when events run again.
TEST(QtPlatformTest, ARepaintSoonAfterTheLastIsLeftToTheWidgetsUpdateRequest) {
    QtPlatform p;
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    window.paints = 0;

    QElapsedTimer clock;
    clock.start();
    p.repaintNow([&] { window.repaint(); });
    ASSERT_EQ(window.paints, 1);
    window.update();  // what a new status text asks for
    bool ran = false;
    p.repaintNow([&] {
        ran = true;
        window.repaint();
    });
    // Only meaningful when this thread was not held up for a whole interval in between.
    if (clock.elapsed() < QtPlatform::ServeEveryMs) {
        EXPECT_FALSE(ran);
        EXPECT_EQ(window.paints, 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.paints >= 2; }, WaitLimitMs)) << "the update request was lost";

    QTest::qWait(QtPlatform::ServeEveryMs + 10);
    const int before = window.paints;
    p.repaintNow([&] { window.repaint(); });
    EXPECT_EQ(window.paints, before + 1) << "after the interval a repaint paints at once";
}

// ---------------------------------------------------------------- messages without widgets

TEST(QtCorePlatformTest, BoxesBecomeOneLineOnStandardErrorEach) {
    struct LineCase {
        BoxKind kind;
        QString text;
        QString line;
    };
    const LineCase cases[] = {
        {BoxKind::Error, QStringLiteral("File not found ?!"), QStringLiteral("isdn-ta: error: File not found ?!\n")},
        {BoxKind::Warning, QStringLiteral("Write OK"), QStringLiteral("isdn-ta: warning: Write OK\n")},
        // a CR breaks the line, as in the box
        {BoxKind::Error, QStringLiteral("      Modem detect error\rClick [COM PORT] to detect again."),
         QStringLiteral("isdn-ta: error:       Modem detect error\nClick [COM PORT] to detect again.\n")},
        {BoxKind::Warning, QStringLiteral("a\r\nb"), QStringLiteral("isdn-ta: warning: a\nb\n")},
        {BoxKind::Error, QString(), QStringLiteral("isdn-ta: error: \n")},
    };
    QtCorePlatform p;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(messageLine(c.kind, c.text), c.line);
        StderrCapture err;
        p.showMessage(c.kind, c.text);
        EXPECT_EQ(err.text(), c.line);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(QtCorePlatformTest, AMessageSinkTakesTheBoxesInsteadOfStandardError) {
    QtCorePlatform p;
    std::vector<std::pair<BoxKind, QString>> boxes;
    p.setMessageSink([&](BoxKind kind, const QString& text) { boxes.emplace_back(kind, text); });
    {
        StderrCapture err;
        p.showMessage(BoxKind::Warning, QStringLiteral("File not found ?!"));
        // The dispatch point's error box goes there too, its text unchanged.
        p.dispatch([] { throw Error(QStringLiteral("bad\rvalue")); });
        EXPECT_EQ(err.text(), QString());
    }
    const std::vector<std::pair<BoxKind, QString>> expected = {
        {BoxKind::Warning, QStringLiteral("File not found ?!")}, {BoxKind::Error, QStringLiteral("bad\rvalue")}};
    EXPECT_EQ(boxes, expected);

    p.setMessageSink({});
    StderrCapture err;
    p.showMessage(BoxKind::Error, QStringLiteral("again"));
    EXPECT_EQ(err.text(), QStringLiteral("isdn-ta: error: again\n"));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST(QtCorePlatformTest, TheOpenDialogIsCancelledAndRepaintRunsAtOnce) {
    QtCorePlatform p;
    OpenDialogSettings settings;
    settings.filter = QStringLiteral("Upgrage File|*.abs|All file|*.*");
    settings.fileName = QStringLiteral("*.abs");
    EXPECT_EQ(p.runOpenDialog(settings), std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    int painted = 0;
    p.repaintNow([&] { ++painted; });
    EXPECT_EQ(painted, 1);
    p.repaintNow({});  // nothing to paint: nothing happens
}

// ---------------------------------------------------------------- line errors

// The error word's text is platform_test's (LineErrorText), on every system.
TEST(LineErrorTest, CounterChangesBecomeTheErrorWord) {
    struct WordCase {
        LineErrorCounts before;
        LineErrorCounts after;
        quint32 word;
    };
    const WordCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{3, 1, 2}, {3, 1, 2}, 0},
        {{0, 0, 0}, {1, 0, 0}, 8},
        {{5, 5, 5}, {5, 6, 5}, 2},
        {{5, 5, 5}, {5, 5, 9}, 4},
        {{1, 1, 1}, {2, 3, 1}, 10},
        {{0, 0, 0}, {1, 1, 1}, 14},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(lineErrorWord(c.before, c.after), c.word);
    }
}

// ---------------------------------------------------------------- the local port over a pseudo-terminal

constexpr int PtyCom = 3;

class LocalPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0) << "posix_openpt: " << std::strerror(errno);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const char* slave = ::ptsname(master_);
        ASSERT_NE(slave, nullptr);
        slavePath_ = QString::fromLocal8Bit(slave);
        ASSERT_NE(::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK), -1);
        env_.set("ISDN_TA_COM3", slavePath_.toLocal8Bit());
    }
    void TearDown() override { closeMaster(); }

    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // A backend whose deliveries are kept in order.
    std::unique_ptr<ThreadedSerial> makeSerial() {
        auto serial = std::make_unique<ThreadedSerial>();
        serial->setDeliverySink([this](const QByteArray& bytes) { deliveries_.push_back(bytes); });
        return serial;
    }

    // Reads from the master side until `count` bytes (or `suffix`) came, without running
    // the event loop: the bytes must go out while the window's thread does something else.
    QByteArray readMaster(qsizetype count, const QByteArray& suffix = {}) {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && (suffix.isEmpty() || !got.endsWith(suffix)) && clock.elapsed() < WaitLimitMs) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, qsizetype(n));
        }
        return got;
    }

    void writeMaster(const QByteArray& bytes) {
        qsizetype done = 0;
        QElapsedTimer clock;
        clock.start();
        while (done < bytes.size() && clock.elapsed() < WaitLimitMs) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd fd{master_, POLLOUT, 0};
                ::poll(&fd, 1, 50);
            }
        }
        ASSERT_EQ(done, bytes.size());
    }

    qsizetype deliveredBytes() const {
        qsizetype n = 0;
        for (const QByteArray& d : deliveries_) n += d.size();
        return n;
    }

    static QByteArray pattern(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xFF);  // every byte value
        return bytes;
    }

    int master_ = -1;
    QString slavePath_;
    EnvGuard env_;
    std::vector<QByteArray> deliveries_;
};

TEST_F(LocalPortTest, OpensExclusivelyAndCanBeOpenedAgainAfterClose) {
    auto first = makeSerial();
    auto second = makeSerial();
    ASSERT_TRUE(first->open(PtyCom));
    EXPECT_TRUE(first->isOpen());
    EXPECT_FALSE(first->open(PtyCom));  // already open: false, and it stays open
    EXPECT_TRUE(first->isOpen());
    {
        StderrCapture err;
        EXPECT_FALSE(second->open(PtyCom));
        EXPECT_FALSE(second->isOpen());
        EXPECT_TRUE(second->openError().text.startsWith(QStringLiteral("COM3 (%1) cannot be opened: ").arg(slavePath_)))
            << second->openError().text.toStdString();
        // Allowed, yet refused: the hint names the likely cause.
        EXPECT_TRUE(second->openError().text.endsWith(QLatin1String(" (is another program using it?)")))
            << second->openError().text.toStdString();
        EXPECT_EQ(err.text(), QString());  // the port prints nothing: the program decides
    }
    EXPECT_EQ(first->openError().text, QString());
    first->close();
    EXPECT_FALSE(first->isOpen());
    first->close();  // closing a closed port does nothing
    ASSERT_TRUE(second->open(PtyCom));
    EXPECT_EQ(second->openError().text, QString());  // an open that succeeds clears the reason
    second->write("still works");
    EXPECT_EQ(readMaster(11), QByteArray("still works"));
}

TEST_F(LocalPortTest, WritesGoOutWholeAndInCallOrderWhileTheWindowsThreadIsBusy) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    QByteArray expected;
    for (int i = 0; i < 60; ++i) {
        const QByteArray chunk = QByteArray("AT") + QByteArray::number(i) + '\r' + pattern(i * 37);
        serial->write(chunk);
        expected += chunk;
    }
    // Nothing here runs the event loop: the port's own thread carries the bytes. The
    // first go straight to the driver, the rest wait once nobody reads the other side.
    EXPECT_EQ(readMaster(expected.size()), expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serial->outQueueCount() == 0; }, WaitLimitMs));

    // With nothing waiting, short writes go straight out again, still in order, also when
    // one of them fills the driver and leaves a rest to wait.
    QByteArray more;
    for (int i = 0; i < 40; ++i) {
        const QByteArray chunk = i == 20 ? pattern(200000) : QByteArray("line ") + QByteArray::number(i) + '\r';
        serial->write(chunk);
        more += chunk;
    }
    EXPECT_EQ(readMaster(more.size()), more);
}

TEST_F(LocalPortTest, OutQueueCountHoldsTheBytesUntilTheyAreOut) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    // More than the pseudo-terminal holds while nobody reads the other side.
    const QByteArray block = pattern(300000);
    serial->write(block);
    EXPECT_GT(serial->outQueueCount(), 0);
    EXPECT_EQ(readMaster(block.size()), block);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serial->outQueueCount() == 0; }, WaitLimitMs));
}

TEST_F(LocalPortTest, OneBurstFromTheLineIsOneDelivery) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    // Written in one go, read by the port in several pieces: still one delivery.
    const QByteArray burst = pattern(20000);
    writeMaster(burst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredBytes() >= burst.size(); }, WaitLimitMs));
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0], burst);
}

TEST_F(LocalPortTest, SilenceEndsABurstAndWritesCloseTogetherShareOne) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    writeMaster("\r\nOK");
    writeMaster("\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries_.size() == 1; }, WaitLimitMs));
    // The first delivery came after the silence; what follows is a delivery of its own.
    writeMaster("ISDN TA");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries_.size() == 2; }, WaitLimitMs));
    EXPECT_EQ(deliveries_, (std::vector<QByteArray>{"\r\nOK\r\n", "ISDN TA"}));
}

TEST_F(LocalPortTest, ALongBurstIsHandedOverInPiecesOfAtMost22048Bytes) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    const QByteArray data = pattern(50000);
    writeMaster(data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredBytes() >= data.size(); }, WaitLimitMs));
    QByteArray joined;
    bool fullPiece = false;
    for (const QByteArray& d : deliveries_) {
        EXPECT_LE(d.size(), BurstMaxBytes);
        fullPiece = fullPiece || d.size() == BurstMaxBytes;
        joined += d;
    }
    EXPECT_GE(deliveries_.size(), 3u);
    EXPECT_TRUE(fullPiece);
    EXPECT_EQ(joined, data);
}

TEST_F(LocalPortTest, PurgeInputDropsOnlyWhatTheDriverHolds) {
    // 60 ms after the old bytes came the port's thread has read them: they are the read
    // under way (the burst whose 250 ms of silence have not yet passed), which a purge
    // keeps, and the new bytes join it. Right away they may still be with the driver,
    // which drops them, or already read: either way nothing is cut or reordered.
    struct PurgeCase {
        int settleMs;
        std::vector<QByteArray> allowed;
    };
    const PurgeCase cases[] = {
        {0, {"FRESH", "STALEFRESH"}},
        {60, {"STALEFRESH"}},
    };
    for (const PurgeCase& c : cases) {
        SCOPED_TRACE(c.settleMs);
        QtCorePlatform p;  // a hold that lets nothing in
        deliveries_.clear();
        auto serial = makeSerial();
        ASSERT_TRUE(serial->open(PtyCom));
        writeMaster("STALE");
        p.holdMs(c.settleMs);
        serial->purgeInput();
        writeMaster("FRESH");
        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                got.clear();
                for (const QByteArray& d : deliveries_) got += d;
                return got.endsWith("FRESH");
            },
            WaitLimitMs));
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), got), c.allowed.end()) << got.toStdString();
    }
}

TEST_F(LocalPortTest, PurgeInputLeavesDeliveriesWaitingForTheWindow) {
    QtCorePlatform p;  // a hold that lets nothing in
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    writeMaster("OK\r\n");
    p.holdMs(600);  // the burst ends while the window's thread is held
    serial->purgeInput();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !deliveries_.empty(); }, WaitLimitMs));
    EXPECT_EQ(deliveries_, std::vector<QByteArray>{"OK\r\n"});
}

// A reply that the driver holds when a purge comes: the port's thread may have seen the
// line readable just before the purge emptied it, and its read then finds nothing. That
// is no lost line: reading and sending go on. Repeated with the purge a little later each
// round, so that it meets the reply at every point of its way in.
TEST_F(LocalPortTest, APurgeRacingAReplyNeverEndsReading) {
    auto serial = makeSerial();
    int lost = 0;
    serial->setLineLostSink([&](const QString&) { ++lost; });
    ASSERT_TRUE(serial->open(PtyCom));
    int rounds = 0;
    for (; rounds < 20000 && !serial->lineLost(); ++rounds) {
        writeMaster("\r\nOK\r\n");
        QElapsedTimer spin;
        spin.start();
        while (spin.nsecsElapsed() < (rounds % 50) * 1000) {
        }
        serial->purgeInput();
    }
    EXPECT_FALSE(serial->lineLost()) << "after " << rounds << " rounds";

    serial->write("ATI0\r");
    EXPECT_EQ(readMaster(5), QByteArray("ATI0\r"));
    writeMaster("FRESH");
    const auto received = [&] {
        QByteArray all;
        for (const QByteArray& d : deliveries_) all += d;
        return all;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return received().endsWith("FRESH"); }, WaitLimitMs));
    // Whatever the purges left is whole replies, in order.
    EXPECT_TRUE(received().chopped(5).replace("\r\nOK\r\n", "").isEmpty());
    EXPECT_EQ(lost, 0);
}

TEST_F(LocalPortTest, PurgeOutputDropsUnsentBytesButNotLaterWrites) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    const QByteArray block = pattern(300000);
    serial->write(block);
    serial->purgeOutput();
    serial->write("ATZ\r");
    const QByteArray got = readMaster(block.size() + 4, "ATZ\r");
    EXPECT_TRUE(got.endsWith("ATZ\r"));
    EXPECT_LT(got.size(), block.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return serial->outQueueCount() == 0; }, WaitLimitMs));
}

TEST_F(LocalPortTest, DeliveriesPostedBeforeCloseAreStillHandled) {
    QtCorePlatform p;  // a hold that lets nothing in
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    writeMaster("LATE");
    // The window's thread is held past the silence, so the delivery is posted meanwhile.
    p.holdMs(1500);
    serial->close();
    EXPECT_TRUE(deliveries_.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !deliveries_.empty(); }, WaitLimitMs));
    EXPECT_EQ(deliveries_, std::vector<QByteArray>{"LATE"});
    ASSERT_TRUE(serial->open(PtyCom));
}

TEST_F(LocalPortTest, AGoneBackendDropsItsPostedDeliveries) {
    QtCorePlatform p;  // a hold that lets nothing in
    int handled = 0;
    {
        auto serial = std::make_unique<ThreadedSerial>();
        serial->setDeliverySink([&](const QByteArray&) { ++handled; });
        ASSERT_TRUE(serial->open(PtyCom));
        writeMaster("LATE");
        p.holdMs(1500);
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

TEST_F(LocalPortTest, ALineThatGoesAwayIsToldOnceAndWritesNoLongerWait) {
    auto serial = makeSerial();
    std::vector<QString> reasons;
    serial->setLineLostSink([&](const QString& reason) { reasons.push_back(reason); });
    ASSERT_TRUE(serial->open(PtyCom));
    StderrCapture err;
    closeMaster();  // the other side hangs up
    serial->write("AT\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reasons.empty(); }, WaitLimitMs));
    // A transfer asks until the queue is empty: it must become empty.
    serial->write(pattern(100000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return serial->outQueueCount() == 0; }, WaitLimitMs));
    QTest::qWait(100);
    EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("the line hung up")});
    EXPECT_EQ(err.text(), QString());  // the cause is the sink's; the port prints nothing
    EXPECT_TRUE(serial->isOpen());  // the window closes it as usual
    serial->close();
    EXPECT_FALSE(serial->isOpen());
}

TEST_F(LocalPortTest, AHangUpIsToldOnceAfterTheLastDeliveryAndNothingIsSentAfterIt) {
    QtCorePlatform p;
    CommPort comm(p);
    comm.Port = PtyCom;
    std::vector<QString> events;
    comm.setReceiveHandler(
        [&](const char* buffer, int length) { events.push_back(QStringLiteral("data ") + QString::fromLatin1(buffer, length)); });
    comm.setLineLostHandler([&](const QString& reason) { events.push_back(QStringLiteral("lost ") + reason); });
    QByteArray sent;
    comm.setTap([&](CommPort::Direction direction, const QByteArray& bytes) {
        if (direction == CommPort::Direction::Sent) sent += bytes;
    });
    ASSERT_TRUE(comm.OpenPort());
    StderrCapture err;
    writeMaster("LAST\r\n");
    p.holdMs(100);  // the port's thread has read it; its 250 ms of silence have not passed
    closeMaster();  // the other side hangs up
    QElapsedTimer clock;
    clock.start();
    while (!comm.LineLost() && clock.elapsed() < WaitLimitMs) p.holdMs(10);
    ASSERT_TRUE(comm.LineLost());
    EXPECT_FALSE(comm.WriteData("ATI0\r", 5));
    EXPECT_EQ(comm.OutQueueCount(), 0);
    EXPECT_TRUE(events.empty());  // nothing is handled while the window's thread is held

    EXPECT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back().startsWith(QLatin1String("lost")); },
                                WaitLimitMs));
    QTest::qWait(300);
    ASSERT_EQ(events.size(), 2u) << events.back().toStdString();
    EXPECT_EQ(events[0], QStringLiteral("data LAST\r\n"));
    EXPECT_EQ(events[1], QStringLiteral("lost the line hung up"));
    EXPECT_TRUE(sent.isEmpty()) << sent.toStdString();
    // Without widgets nothing is printed: the reason reached the handler.
    EXPECT_EQ(err.text(), QString());
    comm.ClosePort();
    EXPECT_FALSE(comm.LineLost());
}

TEST_F(LocalPortTest, AFloodWhileTheWindowsThreadIsHeldKeepsTheWaitingBytesBounded) {
    auto serial = makeSerial();
    ASSERT_TRUE(serial->open(PtyCom));
    StderrCapture err;
    const QByteArray data = pattern(4 * MaxWaitingBytes);
    qint64 most = 0;
    // Nothing here runs the event loop: every delivery waits for this thread.
    constexpr qsizetype Piece = 65536;
    for (qsizetype at = 0; at < data.size(); at += Piece) {
        writeMaster(data.mid(at, Piece));
        most = std::max(most, serial->waitingBytes());
    }
    // The last burst is handed over after its silence; then the count stays.
    qint64 last = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WaitLimitMs) {
        QThread::msleep(400);
        const qint64 now = serial->waitingBytes();
        most = std::max(most, now);
        if (now == last) break;
        last = now;
    }
    EXPECT_LE(most, MaxWaitingBytes);
    EXPECT_GE(last, MaxWaitingBytes - BurstMaxBytes);
    // Every byte read is either waiting or counted as dropped; nothing is printed.
    EXPECT_EQ(serial->droppedBytes(), data.size() - last);
    EXPECT_EQ(err.text(), QString());

    // The newest data is kept, whole and in order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serial->waitingBytes() == 0; }, WaitLimitMs));
    QByteArray got;
    for (const QByteArray& d : deliveries_) got += d;
    EXPECT_EQ(got.size(), last);
    EXPECT_TRUE(data.endsWith(got));
    // The port reads on.
    deliveries_.clear();
    writeMaster("MORE");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !deliveries_.empty(); }, WaitLimitMs));
    EXPECT_EQ(deliveries_, std::vector<QByteArray>{"MORE"});
    // A new open counts afresh.
    serial->close();
    ASSERT_TRUE(serial->open(PtyCom));
    EXPECT_EQ(serial->droppedBytes(), 0);
}

TEST_F(LocalPortTest, AnOpenFailureKeepsItsReasonWithTheHint) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    const bool rootReadsAll = QFileInfo(locked).isWritable();
    env_.set("ISDN_TA_COM1", "/nonexistent/isdn-ta-1");
    env_.set("ISDN_TA_COM2", locked.toLocal8Bit());
    env_.unset("ISDN_TA_COM7");
    struct Case {
        int com;
        QString starts;  // the reason begins so...
        QString ends;    // ...and ends so
    };
    std::vector<Case> cases = {
        {1, QStringLiteral("COM1 (/nonexistent/isdn-ta-1) cannot be opened: "), QString()},
        {12, QStringLiteral("COM12: "), QStringLiteral("no such port (COM1 to COM8)")},
    };
    // A file the user may not write: the system's "permission denied" gets the group hint.
    if (!rootReadsAll)
        cases.push_back({2, QStringLiteral("COM2 (%1) cannot be opened: ").arg(locked), QStringLiteral("; ") + permissionHintFor(locked)});
    // A slot with no device at all (only where the port map finds none for COM7).
    if (devicePathForCom(7).isEmpty())
        cases.push_back({7, QStringLiteral("COM7: "),
                         QStringLiteral("no device on this system; set ISDN_TA_COM7 to the device's path")});
    auto serial = makeSerial();
    StderrCapture err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        EXPECT_FALSE(serial->open(c.com));
        EXPECT_FALSE(serial->isOpen());
        EXPECT_TRUE(serial->openError().text.startsWith(c.starts)) << serial->openError().text.toStdString();
        EXPECT_TRUE(serial->openError().text.endsWith(c.ends)) << serial->openError().text.toStdString();
        EXPECT_GT(serial->openError().text.size(), c.starts.size()) << "no reason after the port";
    }
    EXPECT_EQ(err.text(), QString());
    // Through CommPort as well, and cleared by an open that succeeds.
    QtCorePlatform p;
    CommPort comm(p);
    comm.Port = 1;
    EXPECT_FALSE(comm.OpenPort());
    EXPECT_TRUE(comm.OpenError().startsWith(cases[0].starts)) << comm.OpenError().toStdString();
    comm.Port = PtyCom;
    ASSERT_TRUE(comm.OpenPort());
    EXPECT_EQ(comm.OpenError(), QString());
}

// The system's word travels with the words: a caller decides on it (a device that is not
// there, one another program holds) without opening the device again. The reason alone is
// the trial open's, so both say the same.
TEST_F(LocalPortTest, AnOpenFailureCarriesTheSystemsWordForIt) {
    env_.set("ISDN_TA_COM1", "/nonexistent/isdn-ta-1");
    auto holder = makeSerial();
    ASSERT_TRUE(holder->open(PtyCom));  // a second open of the line finds it held
    struct Case {
        int com;
        QSerialPort::SerialPortError code;
        QString device;  // what a trial open of the same device says, empty: not asked
    };
    const std::vector<Case> cases = {
        {1, QSerialPort::DeviceNotFoundError, QStringLiteral("/nonexistent/isdn-ta-1")},
        {12, QSerialPort::DeviceNotFoundError, QString()},
        {PtyCom, QSerialPort::PermissionError, slavePath_},
    };
    QtCorePlatform p;
    CommPort comm(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        comm.Port = c.com;
        EXPECT_FALSE(comm.OpenPort());
        const SerialError error = comm.OpenFailure();
        EXPECT_EQ(error.code, c.code) << error.text.toStdString();
        EXPECT_EQ(error.text, comm.OpenError());
        EXPECT_TRUE(error.text.endsWith(error.reason)) << error.text.toStdString();
        if (c.device.isEmpty()) continue;
        const OpenCheck check = checkOpen(c.device);
        EXPECT_EQ(error.code, check.error);
        EXPECT_EQ(error.reason, check.reason);
    }
    holder->close();
    comm.Port = PtyCom;
    ASSERT_TRUE(comm.OpenPort());
    EXPECT_EQ(comm.OpenFailure().code, QSerialPort::NoError);
    EXPECT_EQ(comm.OpenFailure().text, QString());
}

// ---------------------------------------------------------------- the window's ports tell on standard error

TEST_F(LocalPortTest, TheWindowsPortTellsOpenFailuresOncePerPortPerScan) {
    env_.set("ISDN_TA_COM1", "/nonexistent/isdn-ta-1");
    env_.set("ISDN_TA_COM5", "/nonexistent/isdn-ta-5");
    QtPlatform p;
    auto serial = p.createSerial();
    StderrCapture err;
    const auto told = [&](const char* com) { return err.text().count(QLatin1String(com)); };

    EXPECT_FALSE(serial->open(5));
    EXPECT_FALSE(serial->open(5));
    EXPECT_EQ(told("COM5 (/nonexistent/isdn-ta-5)"), 1);
    EXPECT_FALSE(serial->open(1));  // a new scan begins
    EXPECT_FALSE(serial->open(5));
    EXPECT_EQ(told("COM1 (/nonexistent/isdn-ta-1)"), 1);
    EXPECT_EQ(told("COM5 (/nonexistent/isdn-ta-5)"), 2);
    ASSERT_TRUE(serial->open(PtyCom));  // a port that opens starts afresh too
    serial->close();
    EXPECT_FALSE(serial->open(5));
    EXPECT_EQ(told("COM5 (/nonexistent/isdn-ta-5)"), 3);
    EXPECT_FALSE(serial->isOpen());
    // Each told line is the port's own reason, under the program's name.
    const QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + serial->openError().text + QLatin1Char('\n');
    EXPECT_TRUE(serial->openError().text.startsWith(QLatin1String("COM5 (/nonexistent/isdn-ta-5) cannot be opened: ")));
    EXPECT_TRUE(err.text().endsWith(line)) << err.text().toStdString();
}

TEST_F(LocalPortTest, TheWindowsPortTellsALostLineOnceWithItsDevice) {
    QtPlatform p;
    CommPort comm(p);
    comm.Port = PtyCom;
    std::vector<QString> reasons;
    comm.setLineLostHandler([&](const QString& reason) { reasons.push_back(reason); });
    ASSERT_TRUE(comm.OpenPort());
    StderrCapture err;
    closeMaster();  // the other side hangs up
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reasons.empty(); }, WaitLimitMs));
    QTest::qWait(100);
    EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("the line hung up")});
    EXPECT_EQ(err.text().count(QStringLiteral("%1: the line hung up; the port is no longer read\n").arg(slavePath_)), 1)
        << err.text().toStdString();
    comm.ClosePort();
}

TEST_F(LocalPortTest, TheWindowsPortTellsDroppedBytesOncePerOpen) {
    QtPlatform p;
    auto serial = p.createSerial();
    qint64 delivered = 0;
    serial->setDeliverySink([&](const QByteArray& bytes) { delivered += bytes.size(); });
    StderrCapture err;
    const auto told = [&] { return err.text().count(QLatin1String("oldest are dropped")); };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(serial->open(PtyCom));
        delivered = 0;
        // Nothing here runs the event loop: every delivery waits for this thread.
        const QByteArray data = pattern(2 * MaxWaitingBytes);
        for (qsizetype at = 0; at < data.size(); at += 65536) writeMaster(data.mid(at, 65536));
        EXPECT_TRUE(QTest::qWaitFor([&] { return told() == round; }, WaitLimitMs)) << err.text().toStdString();
        QTest::qWait(600);  // the rest is handed over; it tells no more
        EXPECT_EQ(told(), round) << err.text().toStdString();
        EXPECT_GT(delivered, 0);
        EXPECT_LT(delivered, data.size());
        serial->close();
    }
    EXPECT_TRUE(err.text().contains(QStringLiteral("%1: more than %2 bytes received and not yet handled")
                                        .arg(slavePath_)
                                        .arg(MaxWaitingBytes)))
        << err.text().toStdString();
}

// A flood while a window's hold lets events in: what comes waits in the port's own mailbox,
// not beside it. It stays within the mailbox's bound, the oldest are dropped (told once),
// nothing is delivered inside the hold, and the newest arrive whole, in order, after it.
TEST_F(LocalPortTest, TheWindowsPortKeepsWhatComesDuringAHoldInItsBoundedMailbox) {
    QtPlatform p;
    auto serial = p.createSerial();
    auto* port = dynamic_cast<ThreadedSerial*>(serial.get());
    ASSERT_NE(port, nullptr);
    QByteArray got;
    int insideHold = 0;
    serial->setDeliverySink([&](const QByteArray& bytes) {
        got += bytes;
        if (p.holding()) ++insideHold;
    });
    ASSERT_TRUE(serial->open(PtyCom));
    StderrCapture err;
    const QByteArray data = pattern(3 * MaxWaitingBytes);
    qint64 most = 0;
    std::thread talker([&] {
        qint64 seen = 0;
        for (qsizetype at = 0; at < data.size(); at += 65536) {
            writeMaster(data.mid(at, 65536));
            seen = std::max(seen, port->waitingBytes());
        }
        most = seen;  // read after the join
    });
    // Long enough for the port to read it all and end its last burst inside the hold.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500 || port->waitingBytes() < MaxWaitingBytes - BurstMaxBytes) {
        if (clock.elapsed() > WaitLimitMs) break;
        p.holdMs(300);
    }
    talker.join();
    p.holdMs(2 * BurstSilenceMs);
    EXPECT_TRUE(got.isEmpty()) << "delivered during the hold";
    EXPECT_LE(most, MaxWaitingBytes);
    EXPECT_LE(port->waitingBytes(), MaxWaitingBytes);

    ASSERT_TRUE(QTest::qWaitFor([&] { return port->waitingBytes() == 0 && !got.isEmpty(); }, WaitLimitMs));
    QTest::qWait(2 * BurstSilenceMs);
    EXPECT_EQ(insideHold, 0);
    EXPECT_LE(got.size(), MaxWaitingBytes);
    EXPECT_EQ(port->droppedBytes(), data.size() - got.size());
    EXPECT_TRUE(data.endsWith(got)) << "the newest did not arrive whole and in order";
    EXPECT_EQ(err.text().count(QLatin1String("oldest are dropped")), 1) << err.text().toStdString();
    serial->close();
}

// What waits for a window's hold follows what the handler that held did to the port: a
// delivery still comes after a close, a lost line's notice does not, and once the port is
// gone nothing of it runs.
TEST_F(LocalPortTest, WhatWaitsForAHoldFollowsWhatTheHandlerDidToThePort) {
    enum class Then { LeftOpen, Closed, Destroyed };
    struct Case {
        const char* what;
        Then then;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"left open", Then::LeftOpen, {"data LAST\r\n", "lost the line hung up"}},
        {"closed", Then::Closed, {"data LAST\r\n"}},
        {"destroyed", Then::Destroyed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeMaster();
        SetUp();  // a line of its own: the last one hung up
        QtPlatform p;
        std::unique_ptr<SerialBackend> serial = p.createSerial();
        std::vector<std::string> ran;
        serial->setDeliverySink([&](const QByteArray& bytes) { ran.push_back("data " + bytes.toStdString()); });
        serial->setLineLostSink([&](const QString& reason) { ran.push_back("lost " + reason.toStdString()); });
        ASSERT_TRUE(serial->open(PtyCom));
        StderrCapture err;
        bool handled = false;
        QTimer::singleShot(0, [&] {
            writeMaster("LAST\r\n");
            p.holdMs(100);  // read, and its silence not yet over
            closeMaster();  // the other side hangs up
            QElapsedTimer clock;
            clock.start();
            while (!serial->lineLost() && clock.elapsed() < WaitLimitMs) p.holdMs(10);
            p.holdMs(3 * QtPlatform::ServeEveryMs);  // the notice waits behind the last burst
            EXPECT_TRUE(ran.empty()) << "ran inside the hold: " << ran.front();
            if (c.then == Then::Closed) serial->close();
            if (c.then == Then::Destroyed) serial.reset();
            handled = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, WaitLimitMs));
        QTest::qWait(300);
        EXPECT_EQ(ran, c.ran);
    }
}

// ---------------------------------------------------------------- the widget-free backend on its own thread

// A thread with an event loop of its own, as a session without a window runs one.
class SessionThread {
public:
    SessionThread() {
        auto* context = new QObject;
        context->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context, &QObject::deleteLater);
        context_ = context;
        thread_.start();
    }
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;
    ~SessionThread() {
        thread_.quit();
        thread_.wait();
    }
    // Runs fn on the thread and waits for it.
    void run(const std::function<void()>& fn) { QMetaObject::invokeMethod(context_, fn, Qt::BlockingQueuedConnection); }
    QThread* thread() { return &thread_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;
};

// Waits without running this thread's event loop: whatever happens meanwhile happens
// elsewhere.
bool waitWithoutEvents(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > WaitLimitMs) return false;
        QThread::msleep(5);
    }
    return true;
}

TEST_F(LocalPortTest, OnASessionThreadTimersFireAndPortsDeliverThereWhileTheMainThreadWaits) {
    std::mutex seenMutex;
    std::vector<QThread*> tickThreads;
    std::vector<QThread*> deliveryThreads;
    QByteArray delivered;
    bool opened = false;

    SessionThread session;
    std::unique_ptr<QtCorePlatform> p;
    std::unique_ptr<TimerBackend> timer;
    std::unique_ptr<SerialBackend> serial;
    // Everything made there is also ended there, however the test ends.
    const auto end = qScopeGuard([&] {
        session.run([&] {
            serial.reset();
            timer.reset();
            p.reset();
        });
    });
    session.run([&] {
        p = std::make_unique<QtCorePlatform>();
        timer = p->createTimer([&] {
            const std::lock_guard lock(seenMutex);
            tickThreads.push_back(QThread::currentThread());
        });
        timer->start(5);
        serial = p->createSerial();
        serial->setDeliverySink([&](const QByteArray& bytes) {
            const std::lock_guard lock(seenMutex);
            deliveryThreads.push_back(QThread::currentThread());
            delivered += bytes;
        });
        opened = serial->open(PtyCom);
    });
    ASSERT_TRUE(opened);

    writeMaster("\r\nRING\r\n");
    session.run([&] { serial->write("ATA\r"); });
    EXPECT_EQ(readMaster(4), QByteArray("ATA\r"));
    const bool done = waitWithoutEvents([&] {
        const std::lock_guard lock(seenMutex);
        return tickThreads.size() >= 3 && delivered.size() >= 8;
    });
    session.run([&] { timer->stop(); });

    const std::lock_guard lock(seenMutex);
    EXPECT_TRUE(done) << tickThreads.size() << " ticks, " << delivered.size() << " bytes delivered";
    EXPECT_EQ(delivered, QByteArray("\r\nRING\r\n"));
    for (QThread* t : tickThreads) EXPECT_EQ(t, session.thread());
    for (QThread* t : deliveryThreads) EXPECT_EQ(t, session.thread());
}

}  // namespace
