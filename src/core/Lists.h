#pragma once
// The item lists of the dialogue, each in one place: the script lists that
// the runner and the settings sequencer read, and the items of the choice boxes.

#include <QStringList>

namespace design {

// Upgrade scripts, one per upgrade type (TYPE=1..4, core/UpgradeType.h), and the one no
// type selects.
QStringList ListBox1Items();  // TYPE=1: bare commands without fields
QStringList ListBox2Items();  // TYPE=2
QStringList ListBox3Items();  // TYPE=3: the upgrade that the Upgrade button runs
QStringList ListBox4Items();  // TYPE=4
QStringList ListBox7Items();  // selected by no type

// Settings: the read-back queries and the write commands.
QStringList ListBox5Items();
QStringList ListBox6Items();

// Final result codes: any of them ends the TA's answer.
QStringList ResponseListItems();

// Visible choice boxes.
QStringList ComPortItems();
QStringList LanguageItems();
QStringList TypeBoxItems();
QStringList CountryTypeItems();  // entry number = switch-type code
QStringList DialSItems();        // seconds 3..10
QStringList CodeCItems();
QStringList CallCItems();

}  // namespace design
