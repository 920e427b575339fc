// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::SendFile(const QString&, int) {}
void TForm1::Send2File(const QString&, int) {}
