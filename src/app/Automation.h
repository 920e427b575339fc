#pragma once
// Outside control of the running program, for end-to-end tests, the demo and screenshots.
// Off unless the environment asks for it:
//   ISDN_TA_AUTOMATION=1     every status text and message box is printed on standard
//                            output; commands are read from standard input (see
//                            docs/automation.md)
//   ISDN_TA_SCREENSHOT=DIR   saves DIR/upgrade.png and DIR/settings.png after
//                            ISDN_TA_SCREENSHOT_DELAY_MS (default 1500) and ends the program;
//                            ISDN_TA_LANGUAGE_INDEX=i picks entry i of the language list first

#include "widgets/QtPlatform.h"

#include <memory>

class TForm1;

std::unique_ptr<platform::QtPlatform> makePlatformForEnvironment();
void startAutomationForEnvironment(TForm1& window);
