// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::Label1Click() {}
void TForm1::Timer1Timer() {}
void TForm1::Timer3Timer() {}
void TForm1::Timer2Timer() {}
int TForm1::SearchVer(int, const char*) { return 0; }
int TForm1::GetPort() { return 0; }
void TForm1::ClearID() {}
void TForm1::ClearAllID() {}
