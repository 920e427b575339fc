#pragma once
// Thin adapters over Qt widgets, only where the window relies on behaviour Qt does not
// have of itself. Every user event of these controls goes through the dispatch point.

#include "platform/ConsoleText.h"
#include "platform/Platform.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace platform {

using Handler = std::function<void()>;

// A label that can be clicked (the "COM PORT:" label starts a detection).
class ClickLabel : public QLabel {
public:
    ClickLabel(Platform& platform, QWidget* parent);
    Handler OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Platform& platform_;
};

// An edit box with a double-click event.
class EditBox : public QLineEdit {
public:
    EditBox(Platform& platform, QWidget* parent);
    Handler OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Platform& platform_;
};

// A panel: a raised frame with a centred caption.
class Panel : public QLabel {
public:
    explicit Panel(QWidget* parent);
};

// An editable combo box. ItemIndex is -1 when the text names no item. Setting the index
// or the text from the program fires no OnChange; a choice or typing by the user does.
class ComboBox : public QComboBox {
public:
    ComboBox(Platform& platform, QWidget* parent, bool editable = true);
    int ItemIndex() const;
    void setItemIndex(int index);  // -1 selects nothing and empties the text
    QString Text() const;
    void setText(const QString& text);
    Handler OnChange;

private:
    void userChanged();
    Platform& platform_;
    bool programmatic_ = false;
    QString lastText_;  // the text as of the last change, so one change fires once
};

// A radio group: a captioned box of radio buttons in columns with one item index.
class RadioGroup : public QGroupBox {
public:
    RadioGroup(QWidget* parent, int columns);
    void setItems(const QStringList& items);
    int itemCount() const { return int(buttons_.size()); }
    void setItemText(int index, const QString& text);
    QString itemText(int index) const;
    int ItemIndex() const;          // -1 when none is selected
    void setItemIndex(int index);   // -1 clears the selection

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutButtons();
    int columns_;
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
};

// The progress gauge: a horizontal bar (navy) with its percentage in the middle.
// Setting the maximum below the minimum is refused with a range error. Assistive
// technology sees a progress bar with its value.
class Gauge : public QWidget {
    Q_OBJECT  // its own class name, by which its accessible interface is found

public:
    explicit Gauge(QWidget* parent);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    void setMaxValue(int value);   // throws platform::Error when below MinValue
    void setProgress(int value);   // clamped to MinValue..MaxValue
    int percentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tellValue();  // to assistive technology
    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
};

// The console: a memo whose lines follow the ConsoleText model of what it holds (text
// added as new lines, CR LF / CR / LF breaks, wrap at WrapColumns). What the user types
// is part of it too.
class Memo : public QPlainTextEdit {
public:
    static constexpr int WrapColumns = ConsoleText::WrapColumns;

    Memo(Platform& platform, QWidget* parent);
    // Appends the text as a new line (the text may itself hold line breaks).
    void Add(const QString& text);
    void Clear();
    // The console's lines, wrapped parts counted as lines of their own; an empty line
    // after the last line break is not counted.
    QStringList Lines() const;
    // Characters held, a line break counted as two.
    int TextLength() const;
    // A typed character (Enter gives CR, Backspace 8); the key is not consumed.
    std::function<void(char)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the document holds, as the console model.
    ConsoleText held() const;
    Platform& platform_;
};

// A list box (the hidden script lists).
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent);
    int ItemIndex() const { return currentRow(); }
    void setItemIndex(int index) { setCurrentRow(index); }
    QString Item(int index) const;  // throws platform::Error outside 0..Count()-1
    int Count() const { return count(); }
};

// A speed button: a flat button with a picture (normal and disabled glyph).
class SpeedButton : public QToolButton {
public:
    SpeedButton(Platform& platform, QWidget* parent);
    Handler OnClick;

private:
    Platform& platform_;
};

// A push button whose click runs through the dispatch point.
class Button : public QPushButton {
public:
    Button(Platform& platform, QWidget* parent);
    Handler OnClick;

private:
    Platform& platform_;
};

}  // namespace platform
