// Script lines are "command;count;reply;": the command (or a reserved word such as
// SEND3), a count that nothing reads, and the reply text awaited ("NO" for none).

#include "core/Lists.h"

#include "core/Settings.h"

namespace design {

QStringList ListBox1Items() {
    return {"ATGBOOT5", "AT{A}", "ATGM", "ATI3", "ATH3", "ATZ"};
}

QStringList ListBox2Items() {
    // The loader's memory dump: "AT!0000EM", then 32 times "00", each answered by ":".
    constexpr int DumpLines = 32;
    QStringList items = {"AT**;1;nitiated;", "SEND2;1;code;", "SEND1;1;programmed;", "AT;1;NO;", "AT!0000EM;1;:;"};
    for (int i = 0; i < DumpLines; ++i) items << "00;1;:;";
    items << "  ;1;OK;" << "AT&F&W&W1Z;1;OK;" << "ATI3;1;OK;" << "ATH3;1;OK;" << "ATZ;1;OK;";
    return items;
}

QStringList ListBox3Items() {
    return {"ATUPG;1;driver;", "Y;1;now;", "SEND3;1;<Y/N>;", "N;1;NO;",
            "AT;1;OK;",        "ATI0;1;OK;", "ATH3;1;OK;",   "ATZ;1;OK;"};
}

QStringList ListBox4Items() {
    return {"SEND3;1;<Y/N>;", "N;1;OK;", "ATI3;1;OK;", "ATH3;1;OK;", "ATZ;1;OK;"};
}

QStringList ListBox7Items() {
    return {"ATUPG;1;driver;", "N;1;OK;", "ATI0;1;OK;", "AT;1;OK;", "ATZ;1;OK;"};
}

// The settings lists are the settings table's rows in the order the TA is asked and set
// (settings::readBackOrder, settings::writeOrder): every line the read-back sends has the
// rule that reads its answer, every set command the completion of its row. Each awaits "OK".
namespace {
QString settingsLine(const char* command) { return QLatin1String(command) + QStringLiteral(";1;OK;"); }
}  // namespace

QStringList ListBox5Items() {
    QStringList items;
    for (const settings::Setting* row : settings::readBackOrder()) items << settingsLine(row->query);
    return items;
}

QStringList ListBox6Items() {
    QStringList items;
    for (const settings::Setting* row : settings::writeOrder()) items << settingsLine(row->command);
    return items << settingsLine(settings::StoreCommand);
}

QStringList ResponseListItems() {
    return {"OK", "ERROR", "NO DIAL TONE", "BUSY", "RING", "VCON"};
}

QStringList ComPortItems() {
    return {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
}

QStringList LanguageItems() {
    return {"English", "Spanish", "Chinese-Taiwan", "Chinese-PRC", "NORSK", "DUTCH"};
}

QStringList TypeBoxItems() {
    return {"INTELL", "AMD", "ATMEL"};
}

QStringList CountryTypeItems() {
    return {"Australia",
            "Belgium",
            "China",
            "Colombia",
            "Denmark",
            "Dutch",
            "Euro ISDN",
            "Finland",
            "France",
            "Germany",
            "Israel",
            "Italy",
            "Japan",
            "Korea",
            "Korea-CountrySide",
            "Singapore",
            "Slovenia",
            "Sounth Africa",
            "Spain",
            "Sweden",
            "Swiss",
            "Taiwan",
            "U.K.",
            "USA(AT&T Multi-P)",
            "USA(AT&T P-T-P)",
            "USA(N1-1)",
            "USA(N1-2)",
            "USA(NTI/DMS)"};
}

QStringList DialSItems() {
    return {"3", "4", "5", "6", "7", "8", "9", "10"};
}

QStringList CodeCItems() {
    return {"A-Law", "u-Law"};
}

QStringList CallCItems() {
    return {"Speech", "3.1K Audio"};
}

}  // namespace design
