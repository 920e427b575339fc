// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

bool TForm1::CompleteSetCommand() { return true; }
void TForm1::EndSettingsWrite() {}
