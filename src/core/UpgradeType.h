#pragma once
// The four upgrade types (the command line's TYPE=1..4): which identification query a
// scan probes with, which script list a run of that type reads, and whether the TA takes
// its firmware through its own upgrade procedure (ATUPG ... SEND3) or through its loader.
//
//   TYPE=1  LoaderCommands    ATI3  ListBox1: the loader's bare commands
//   TYPE=2  LoaderTransfer    ATI3  ListBox2: INIT file (SEND2), firmware (SEND1), dump
//   TYPE=3  UpgradeProcedure  ATI0  ListBox3: ATUPG, erase, SEND3, restart (the Upgrade
//                                   button's run, whatever the type)
//   TYPE=4  WaitingProcedure  ATI0  ListBox4: SEND3 to a TA already inside its procedure

#include "core/SessionObserver.h"

#include <optional>

enum class UpgradeType { LoaderCommands, LoaderTransfer, UpgradeProcedure, WaitingProcedure };

// The type that runs: the Upgrade button runs this one whatever the command line chose.
constexpr UpgradeType RunUpgradeType = UpgradeType::UpgradeProcedure;

// TYPE=n as a type; none outside 1..4.
inline std::optional<UpgradeType> upgradeTypeOf(int typeNumber) {
    if (typeNumber < 1 || typeNumber > 4) return std::nullopt;
    return UpgradeType(typeNumber - 1);
}
inline int typeNumberOf(UpgradeType type) { return int(type) + 1; }

// The TA's own upgrade procedure (ATUPG, or a TA waiting inside it): it answers ATI0
// with its version, and no INIT file goes with it.
inline bool viaUpgradeProcedure(UpgradeType type) {
    return type == UpgradeType::UpgradeProcedure || type == UpgradeType::WaitingProcedure;
}

// The identification query a scan sends, and that finds the new version after a run.
inline const char* probeCommandOf(UpgradeType type) { return viaUpgradeProcedure(type) ? "ATI0" : "ATI3"; }

// The script list a run of the type reads.
inline ScriptId scriptOf(UpgradeType type) {
    switch (type) {
    case UpgradeType::LoaderCommands: return ScriptId::Upgrade0;
    case UpgradeType::LoaderTransfer: return ScriptId::Upgrade1;
    case UpgradeType::UpgradeProcedure: return ScriptId::Upgrade2;
    case UpgradeType::WaitingProcedure: return ScriptId::Upgrade3;
    }
    return ScriptId::Upgrade2;
}
