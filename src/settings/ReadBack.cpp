// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::GetSetCMDP() {}
