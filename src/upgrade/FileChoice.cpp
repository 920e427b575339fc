// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::Edit1DblClick() {}
void TForm1::Edit2DblClick() {}
void TForm1::Memo1KeyPress(char) {}
