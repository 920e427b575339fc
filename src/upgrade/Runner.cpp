// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::UPGRADEClick() {}
void TForm1::SendCMD() {}
void TForm1::CheckResponse() {}
bool TForm1::SearchString(const char*) { return false; }
void TForm1::Timer2C() {}
void TForm1::CancelClick() {}
