// The two speed-button pictures, drawn pixel by pixel in VGA colours so that they stay
// crisp at 16 x 16 and need no image files.

#include "ui/Pictures.h"

#include <QPainter>
#include <QPixmap>

namespace pictures {

namespace {

// The VGA colours the pictures use.
const QColor Black(0, 0, 0);
const QColor Grey(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Navy(0, 0, 128);

QImage blank() {
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Pixel-exact drawing: inclusive spans, no antialiasing.
class Pen {
public:
    explicit Pen(QImage& image) : painter_(&image) {}
    void dot(int x, int y, const QColor& c) { painter_.fillRect(x, y, 1, 1, c); }
    void hline(int x1, int x2, int y, const QColor& c) { painter_.fillRect(x1, y, x2 - x1 + 1, 1, c); }
    void vline(int x, int y1, int y2, const QColor& c) { painter_.fillRect(x, y1, 1, y2 - y1 + 1, c); }
    void box(int x1, int y1, int x2, int y2, const QColor& c) { painter_.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1, c); }

private:
    QPainter painter_;
};

// The outline of the page with its folded corner, and the text on it, offset by (dx, dy).
void pageLines(Pen& pen, int dx, int dy, const QColor& edge, const QColor& text) {
    pen.hline(3 + dx, 9 + dx, 1 + dy, edge);     // top edge up to the fold
    for (int i = 0; i <= 3; ++i) pen.dot(9 + i + dx, 1 + i + dy, edge);  // the fold's diagonal
    pen.vline(9 + dx, 1 + dy, 4 + dy, edge);     // the fold, turned down
    pen.hline(9 + dx, 12 + dx, 4 + dy, edge);
    pen.vline(3 + dx, 1 + dy, 14 + dy, edge);    // left, right and bottom edges
    pen.vline(12 + dx, 4 + dy, 14 + dy, edge);
    pen.hline(3 + dx, 12 + dx, 14 + dy, edge);
    pen.hline(5 + dx, 10 + dx, 6 + dy, text);    // lines of text
    pen.hline(5 + dx, 10 + dx, 8 + dy, text);
    pen.hline(5 + dx, 10 + dx, 10 + dy, text);
    pen.hline(5 + dx, 8 + dx, 12 + dy, text);
}

}  // namespace

QImage modem() {
    QImage image = blank();
    Pen pen(image);
    // Top face, seen from slightly above.
    pen.hline(3, 12, 3, Black);
    pen.dot(2, 4, Black);
    pen.hline(3, 12, 4, Grey);
    pen.dot(13, 4, Black);
    pen.dot(1, 5, Black);
    pen.hline(2, 13, 5, Grey);
    pen.dot(14, 5, Black);
    pen.hline(1, 14, 6, Black);
    // Front panel: lit from above, shaded below.
    pen.box(1, 7, 14, 12, Black);
    pen.box(2, 7, 13, 11, Silver);
    pen.hline(2, 13, 7, White);
    pen.hline(2, 13, 11, Grey);
    // The row of indicator lights.
    pen.hline(3, 4, 9, Red);
    pen.hline(6, 7, 9, Lime);
    pen.hline(9, 10, 9, Lime);
    pen.hline(12, 12, 9, Yellow);
    // Feet.
    pen.hline(2, 3, 13, Black);
    pen.hline(12, 13, 13, Black);
    return image;
}

QImage page() {
    QImage image = blank();
    Pen pen(image);
    pen.box(4, 2, 8, 13, White);  // the sheet
    pen.box(9, 5, 11, 13, White);
    pen.dot(10, 3, Silver);       // back of the fold
    pageLines(pen, 0, 0, Black, Navy);
    return image;
}

QImage pageDisabled() {
    // Greyed the usual way: the drawing's lines in grey over a white copy shifted by one
    // pixel down and right, with no fill.
    QImage image = blank();
    Pen pen(image);
    pageLines(pen, 1, 1, White, White);
    pageLines(pen, 0, 0, Grey, Grey);
    return image;
}

QIcon modemIcon() {
    return QIcon(QPixmap::fromImage(modem()));
}

QIcon pageIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(page()), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(pageDisabled()), QIcon::Disabled);
    return icon;
}

}  // namespace pictures
