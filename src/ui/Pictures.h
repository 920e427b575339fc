#pragma once
// The speed buttons' pictures, drawn in code: 16 x 16 pixels in the 16 colours of the
// standard VGA palette, on a transparent ground.

#include <QIcon>
#include <QImage>

namespace pictures {

constexpr int Size = 16;

// A grey modem box with a row of indicator lights ("detect the modem").
QImage modem();
// A page of text ("choose a file"), and the same page greyed for the disabled state.
QImage page();
QImage pageDisabled();

QIcon modemIcon();
QIcon pageIcon();  // normal and disabled pictures

}  // namespace pictures
