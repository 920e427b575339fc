#pragma once
// Labels size themselves to their caption, so a longer caption of another language is
// shown whole rather than cut at the width of the previous one. A label that names an
// input (its buddy) gives that input its accessible name, in the language shown.

#include <QLabel>
#include <QString>

namespace i18n {

inline void setLabelCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
    if (QWidget* input = label->buddy()) input->setAccessibleName(text);
}

}  // namespace i18n
