// Placeholder until this subsystem lands.
#include "ui/TForm1.h"

void TForm1::Button2Click() {}
void TForm1::Button1Click() {}
void TForm1::Button5Click() {}
void TForm1::CountryTypeChange() {}
void TForm1::SetPotsClick() {}
