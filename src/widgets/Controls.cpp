// The widget adapters: each user event goes through the dispatch point, and the few
// behaviours the window relies on that Qt lacks (combo box index rules, radio group
// index, gauge range check, the console's line model) are made explicit here. The
// console's model itself is ConsoleText, which needs no widgets.

#include "widgets/Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace platform {

namespace {

void fire(Platform& platform, const Handler& handler) {
    if (handler) platform.dispatch(handler);
}

}  // namespace

// ---------------------------------------------------------------- ClickLabel

ClickLabel::ClickLabel(Platform& platform, QWidget* parent) : QLabel(parent), platform_(platform) {}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click is a left press and release over the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) fire(platform_, OnClick);
}

// ---------------------------------------------------------------- EditBox

EditBox::EditBox(Platform& platform, QWidget* parent) : QLineEdit(parent), platform_(platform) {}

void EditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) fire(platform_, OnDblClick);
}

// ---------------------------------------------------------------- Panel

Panel::Panel(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // Opaque, so that child panels cover the caption of the panel they sit on.
    setAutoFillBackground(true);
}

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(Platform& platform, QWidget* parent, bool editable) : QComboBox(parent), platform_(platform) {
    setEditable(editable);
    setMaxVisibleItems(8);
    if (editable) {
        // What the user types stays as typed: no completion, no new items.
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userChanged(); });
    }
    connect(this, &QComboBox::activated, this, [this] { userChanged(); });
}

void ComboBox::userChanged() {
    if (programmatic_) return;
    // Qt may report one user change twice (typing, then activation of the typed item when
    // editing ends); the window sees each new text once.
    const QString text = currentText();
    if (text == lastText_) return;
    lastText_ = text;
    fire(platform_, OnChange);
}

int ComboBox::ItemIndex() const {
    if (!isEditable()) return currentIndex();
    return findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ComboBox::setItemIndex(int index) {
    if (index < 0 || index >= count()) index = -1;
    programmatic_ = true;
    setCurrentIndex(index);
    if (isEditable()) setEditText(index >= 0 ? itemText(index) : QString());
    lastText_ = currentText();
    programmatic_ = false;
}

QString ComboBox::Text() const { return currentText(); }

void ComboBox::setText(const QString& text) {
    programmatic_ = true;
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (isEditable()) setEditText(text);
    lastText_ = currentText();
    programmatic_ = false;
}

// ---------------------------------------------------------------- RadioGroup

namespace {
// Inner margins of the group around its buttons (the caption sits above them).
constexpr int RadioMarginX = 8;
constexpr int RadioMarginBottom = 4;
}  // namespace

RadioGroup::RadioGroup(QWidget* parent, int columns) : QGroupBox(parent), columns_(std::max(1, columns)) {
    group_.setExclusive(true);
}

void RadioGroup::setItems(const QStringList& items) {
    for (QRadioButton* button : buttons_) delete button;
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_.addButton(button, i);
        buttons_.push_back(button);
        button->show();
    }
    layoutButtons();
}

void RadioGroup::setItemText(int index, const QString& text) {
    if (index < 0 || index >= itemCount()) return;
    buttons_[std::size_t(index)]->setText(text);
}

QString RadioGroup::itemText(int index) const {
    if (index < 0 || index >= itemCount()) return {};
    return buttons_[std::size_t(index)]->text();
}

int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < itemCount()) {
        buttons_[std::size_t(index)]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; clearing needs it relaxed for a moment.
    group_.setExclusive(false);
    for (QRadioButton* button : buttons_) button->setChecked(false);
    group_.setExclusive(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    layoutButtons();
}

void RadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) layoutButtons();
}

void RadioGroup::layoutButtons() {
    const int count = itemCount();
    if (count == 0) return;
    // Items fill the first column top to bottom, then the next.
    const int rows = (count + columns_ - 1) / columns_;
    const int top = fontMetrics().height();
    const int areaWidth = std::max(0, width() - 2 * RadioMarginX);
    const int areaHeight = std::max(0, height() - top - RadioMarginBottom);
    const int columnWidth = areaWidth / columns_;
    const int rowHeight = areaHeight / rows;
    for (int i = 0; i < count; ++i) {
        QRadioButton* button = buttons_[std::size_t(i)];
        const int column = i / rows;
        const int row = i % rows;
        const int buttonHeight = std::min(rowHeight, button->sizeHint().height());
        button->setGeometry(RadioMarginX + column * columnWidth, top + row * rowHeight + (rowHeight - buttonHeight) / 2,
                            columnWidth, buttonHeight);
    }
}

// ---------------------------------------------------------------- Gauge

namespace {
const QColor GaugeBar(0, 0, 128);          // navy
const QColor GaugeBackground(255, 255, 255);
}  // namespace

namespace {

// A plain widget reads as a filler: the gauge tells its role, range and value (the
// percentage it shows, as Qt's own progress bar does).
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(Gauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return QStringLiteral("%1%").arg(gauge()->percentDone());
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return gauge()->Progress(); }
    void setCurrentValue(const QVariant&) override {}  // shows progress; the user sets none
    QVariant maximumValue() const override { return gauge()->MaxValue(); }
    QVariant minimumValue() const override { return gauge()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    Gauge* gauge() const { return static_cast<Gauge*>(widget()); }
};

QAccessibleInterface* gaugeAccessible(const QString& className, QObject* object) {
    if (object && object->isWidgetType() && className == QLatin1String(Gauge::staticMetaObject.className()))
        return new GaugeAccessible(static_cast<Gauge*>(object));
    return nullptr;
}

}  // namespace

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(gaugeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void Gauge::setMaxValue(int value) {
    if (value < min_) {
        throw Error(QStringLiteral("Gauge value out of range (%1 < %2)").arg(value).arg(min_));
    }
    const bool changed = value != max_;
    max_ = value;
    progress_ = std::min(progress_, max_);
    update();
    if (changed) tellValue();  // the range, and so the percentage, changed
}

void Gauge::setProgress(int value) {
    const int before = progress_;
    const int percentBefore = percentDone();
    progress_ = std::clamp(value, min_, max_);
    if (progress_ == before) return;
    update();
    // Read out as a percentage: a screen reader hears of it when that changes, not at
    // every one of a transfer's thousands of lines.
    if (percentDone() != percentBefore) tellValue();
}

void Gauge::tellValue() {
    QAccessibleValueChangeEvent event(this, progress_);  // sent only while a screen reader listens
    QAccessible::updateAccessibility(&event);
}

int Gauge::percentDone() const {
    if (max_ == min_) return 0;
    return int(qint64(progress_ - min_) * 100 / (qint64(max_) - min_));
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    // Sunken frame: dark upper-left, light lower-right.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, GaugeBackground);
    const qint64 span = qint64(max_) - min_;
    const int barWidth = span > 0 ? int(qint64(inner.width()) * (progress_ - min_) / span) : 0;
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    painter.fillRect(bar, GaugeBar);

    // The percentage in the bar's colour, and in the background's colour where the bar is
    // behind it, so that it reads on both.
    const QString text = QStringLiteral("%1%").arg(percentDone());
    painter.setPen(GaugeBar);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(GaugeBackground);
    painter.drawText(inner, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------- Memo

Memo::Memo(Platform& platform, QWidget* parent) : QPlainTextEdit(parent), platform_(platform) {
    setUndoRedoEnabled(false);
}

ConsoleText Memo::held() const {
    // Unlike toPlainText() this keeps every received character as it came (a no-break
    // space stays one).
    QString text = document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return ConsoleText::holding(text);
}

void Memo::Add(const QString& text) {
    ConsoleText console = held();
    const qsizetype before = console.text().size();
    console.Add(text);
    // Adding only appends: the document gets the new part, and what the user sees of the
    // rest (selection, cursor) stays.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(console.text().mid(before));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void Memo::Clear() { clear(); }

QStringList Memo::Lines() const { return held().Lines(); }

int Memo::TextLength() const { return held().TextLength(); }

void Memo::keyPressEvent(QKeyEvent* event) {
    if (OnKeyPress) {
        QByteArray bytes;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            bytes += char(13);
        } else if (event->key() == Qt::Key_Backspace) {
            bytes += char(8);
        } else {
            for (const QChar c : event->text()) {
                if (c.unicode() <= 0xFF && c.isPrint()) bytes += char(c.unicode());
            }
        }
        for (const char byte : bytes) platform_.dispatch([this, byte] { OnKeyPress(byte); });
    }
    // Not consumed: the console shows what was typed.
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

QString ListBox::Item(int index) const {
    if (index < 0 || index >= count()) {
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return item(index)->text();
}

// ---------------------------------------------------------------- SpeedButton, Button

SpeedButton::SpeedButton(Platform& platform, QWidget* parent) : QToolButton(parent), platform_(platform) {
    setAutoRaise(true);
    // A speed button never takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
    connect(this, &QToolButton::clicked, this, [this] { fire(platform_, OnClick); });
}

Button::Button(Platform& platform, QWidget* parent) : QPushButton(parent), platform_(platform) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { fire(platform_, OnClick); });
}

}  // namespace platform
