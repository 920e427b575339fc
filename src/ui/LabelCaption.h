#pragma once
// Labels size themselves to their caption, so a longer caption of another language is
// shown whole rather than cut at the width of the previous one.

#include <QLabel>
#include <QString>

namespace i18n {

inline void setLabelCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

}  // namespace i18n
