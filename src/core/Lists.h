#pragma once
// The item lists of the dialogue, each in one place: the script lists that
// the runner and the settings sequencer read, and the items of the choice boxes.

#include <QStringList>

namespace design {

// Upgrade scripts, one per WorkMode (0..3), and the one no mode selects.
QStringList ListBox1Items();  // WorkMode 0: bare commands without fields
QStringList ListBox2Items();  // WorkMode 1
QStringList ListBox3Items();  // WorkMode 2: the upgrade that the Upgrade button runs
QStringList ListBox4Items();  // WorkMode 3
QStringList ListBox7Items();  // selected by no WorkMode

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
