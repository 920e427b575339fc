#pragma once
// Which device each of COM1..COM8 stands for. On Windows the COM name itself; elsewhere
// the environment variable ISDN_TA_COM<n> when set, else a fixed default (see
// docs/port-mapping.md).

#include <QString>

namespace platform {

inline constexpr int FirstComNumber = 1;
inline constexpr int LastComNumber = 8;

// The variable that names COM<n>'s device, "ISDN_TA_COM<n>".
QString portVariableName(int comNumber);

// The device path of COM<n>; empty when COM<n> has no device on this system.
QString devicePathForCom(int comNumber);

}  // namespace platform
