/*
 * Lets a script drive the window through standard input and output, or has the window photograph
 * itself and close. The platform object has to exist before the window, so the set-up comes in two
 * calls: makePlatformForEnvironment() picks the backend that reports texts, and
 * startAutomationForEnvironment() attaches the command reader or the screenshot timer to the
 * finished window. Input chunks are cut into lines, runCommand() acts on the named control with Qt
 * events or calls, and describe() reports the state that results.
 */
#include "app/Automation.h"

#include "platform/Stdin.h"
#include "ui/TForm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Just the number 1 switches a flag on; an unset variable or one that is not a number reads as 0.
bool envFlag(const char* name) { return qEnvironmentVariableIntValue(name) == 1; }

// Keeps a text of several lines on one output line. Backslashes are doubled first; done last, this
// would also double those added for CR and LF.
QString escaped(QString text) {
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Flushed at once, because output to a pipe is buffered and a script waiting for the answer would
// not see it.
void emitLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Prints what the window shows, then behaves exactly as the Qt backend.
class AutomatedPlatform : public platform::QtPlatform {
public:
    void statusShown(const QString& text) override { emitLine(QStringLiteral("status ") + escaped(text)); }
    void showMessage(platform::BoxKind kind, const QString& text) override {
        emitLine(QStringLiteral("box %1 %2")
                     .arg(kind == platform::BoxKind::Error ? QStringLiteral("error") : QStringLiteral("warning"),
                          escaped(text)));
        // Called after the line is out, so the script learns of the box even if this call lasts
        // until the box is closed.
        platform::QtPlatform::showMessage(kind, text);
    }
};

// Aims at the middle of the control: in one of 80 by 20 pixels the event lands at (40, 10).
void sendMouse(QWidget* w, QEvent::Type type) {
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void typeText(QWidget* target, const QString& text) {
    target->setFocus();
    // Replace what the box holds, as a user selecting all and typing over it would.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(target, &selectAll);
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(target, &erase);
    for (const QChar c : text) {
        // The key code is 0 because the character travels in the event's text, which is what Qt's
        // edit controls insert.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Presses the keys of text in the control as a user typing there would, without first
// selecting what it holds; a backslash followed by r stands for the Enter key.
void pressKeys(QWidget* target, const QString& text) {
    target->setFocus();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both characters are consumed, one here and one by the loop: AT\r sends A, T and Enter. A
        // backslash before another character is typed as it is.
        if (text.mid(i, 2) == QLatin1String("\\r")) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(target, &enter);
            ++i;
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(text[i]));
        QApplication::sendEvent(target, &press);
    }
}

// The first type that matches decides, so the more specific controls are tested before the general
// ones. The index stays -1 for controls without a selection; a gauge puts its progress in the text
// and its maximum in the index, so 3 of 8 on a visible, enabled gauge reads "value NAME|3|8|1|1".
QString describe(QWidget* w) {
    QString text;
    int index = -1;
    if (auto* combo = dynamic_cast<platform::ComboBox*>(w)) {
        text = combo->Text();
        index = combo->ItemIndex();
    } else if (auto* radio = dynamic_cast<platform::RadioGroup*>(w)) {
        index = radio->ItemIndex();
        text = index >= 0 ? radio->itemText(index) : QString();
    } else if (auto* gauge = dynamic_cast<platform::Gauge*>(w)) {
        text = QString::number(gauge->Progress());
        index = gauge->MaxValue();
    } else if (auto* memo = dynamic_cast<QPlainTextEdit*>(w)) {
        text = memo->toPlainText();
    } else if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        text = label->text();
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        text = button->text();
    } else if (auto* box = dynamic_cast<QGroupBox*>(w)) {
        text = box->title();
    }
    return QStringLiteral("value %1|%2|%3|%4|%5")
        .arg(w->objectName(), escaped(text))
        .arg(index)
        .arg(w->isEnabled() ? 1 : 0)
        .arg(w->isVisible() ? 1 : 0);
}

// One command line from standard input.
void runCommand(TForm1& window, const QString& line) {
    // Fields are split at single spaces, and the rest keeps its own: "type Edit1 a b" gives the
    // verb type, the name Edit1 and the text "a b".
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1, 1);
    const QString rest = line.section(QLatin1Char(' '), 2);
    if (verb == QLatin1String("ok")) {
        // With no modal window open there is nothing to close, and the answer is still "done ok".
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        emitLine(QStringLiteral("done ok"));
        return;
    }
    if (verb == QLatin1String("shot")) {
        // shot FILE: saves a picture of the window as it is now
        const QString file = line.section(QLatin1Char(' '), 1);
        emitLine(window.grab().save(file) ? QStringLiteral("done shot") : QStringLiteral("fail shot ") + file);
        return;
    }
    if (verb == QLatin1String("boxshot")) {
        // boxshot FILE: saves a picture of the message box or dialog open now
        const QString file = line.section(QLatin1Char(' '), 1);
        QWidget* modal = QApplication::activeModalWidget();
        emitLine(modal && modal->grab().save(file) ? QStringLiteral("done boxshot") : QStringLiteral("fail boxshot ") + file);
        return;
    }
    if (verb == QLatin1String("quit")) {
        // Unlike the other commands, this one prints no answer line.
        window.close();
        return;
    }
    // findChild searches the window's children but not the window itself, so its own name is
    // compared first.
    QWidget* w = name == window.objectName() ? &window : window.findChild<QWidget*>(name);
    if (!w) {
        emitLine(QStringLiteral("fail no control ") + name);
        return;
    }
    if (verb == QLatin1String("click")) {
        // click() makes a button emit its signals and does nothing on a disabled one; other
        // controls get a press and a release.
        if (auto* button = dynamic_cast<QAbstractButton*>(w))
            button->click();
        else {
            sendMouse(w, QEvent::MouseButtonPress);
            sendMouse(w, QEvent::MouseButtonRelease);
        }
    } else if (verb == QLatin1String("dblclick")) {
        sendMouse(w, QEvent::MouseButtonDblClick);
    } else if (verb == QLatin1String("type")) {
        auto* combo = dynamic_cast<QComboBox*>(w);
        // In an editable combo box the inner line edit takes the keys; a combo box without one
        // gets them itself.
        typeText(combo && combo->lineEdit() ? combo->lineEdit() : w, rest);
    } else if (verb == QLatin1String("keys")) {
        pressKeys(w, rest);
    } else if (verb == QLatin1String("choose")) {
        const int index = rest.toInt();
        if (auto* combo = dynamic_cast<QComboBox*>(w)) {
            combo->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it
            // is emitted here for the handlers connected to it.
            emit combo->activated(index);
        } else if (auto* radio = dynamic_cast<platform::RadioGroup*>(w)) {
            const auto buttons = radio->findChildren<QRadioButton*>();
            // An index outside the group clicks nothing; the answer then shows the unchanged
            // selection.
            if (index >= 0 && index < buttons.size()) buttons[index]->click();
        }
    } else if (verb == QLatin1String("page")) {
        window.TabUpGrade->setCurrentIndex(rest.toInt());
    } else if (verb != QLatin1String("get")) {
        emitLine(QStringLiteral("fail unknown command ") + verb);
        return;
    }
    // The verbs that act on a control end here, so their answer shows the state after the action;
    // get does nothing but this.
    emitLine(describe(w));
}

void startCommandReader(TForm1& window) {
    // Shared with the handler, which outlives this function. A chunk may end inside a line or hold
    // several, so bytes wait here for their newline; decoding whole lines also keeps a UTF-8
    // character split between chunks intact.
    auto pending = std::make_shared<QByteArray>();
    platform::watchStandardInput(&window, [&window, pending](const QByteArray& chunk) {
        pending->append(chunk);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            // Taken out before the command runs: if the command opens a box and more input arrives
            // in that box's event loop, this line is not run twice.
            pending->remove(0, end + 1);
            if (!line.isEmpty()) runCommand(window, line);
        }
    });
    // Printed once the handler is installed, so a script can wait for it before sending commands.
    emitLine(QStringLiteral("ready"));
}

void scheduleScreenshots(TForm1& window, const QString& dir) {
    const int delay = qEnvironmentVariableIsSet("ISDN_TA_SCREENSHOT_DELAY_MS")
                          ? qEnvironmentVariableIntValue("ISDN_TA_SCREENSHOT_DELAY_MS")
                          : 1500;
    // The window is the timer's context object: if it is destroyed before the delay is over, the
    // pictures are dropped.
    QTimer::singleShot(delay, &window, [&window, dir] {
        if (qEnvironmentVariableIsSet("ISDN_TA_LANGUAGE_INDEX")) {
            window.Language->setItemIndex(qEnvironmentVariableIntValue("ISDN_TA_LANGUAGE_INDEX"));
            window.platform().dispatch([&window] { window.LanguageChange(); });
        }
        QDir().mkpath(dir);
        window.TabUpGrade->setCurrentIndex(0);
        window.grab().save(dir + QStringLiteral("/upgrade.png"));
        window.TabUpGrade->setCurrentIndex(1);
        window.grab().save(dir + QStringLiteral("/settings.png"));
        window.close();
    });
}

}  // namespace

std::unique_ptr<platform::QtPlatform> makePlatformForEnvironment() {
    if (envFlag("ISDN_TA_AUTOMATION")) return std::make_unique<AutomatedPlatform>();
    return std::make_unique<platform::QtPlatform>();
}

// The two variables are independent; with both set, commands are read until the screenshot timer
// closes the window.
void startAutomationForEnvironment(TForm1& window) {
    if (envFlag("ISDN_TA_AUTOMATION")) startCommandReader(window);
    const QString dir = qEnvironmentVariable("ISDN_TA_SCREENSHOT");
    if (!dir.isEmpty()) scheduleScreenshots(window, dir);
}
