// Script lines are "command;count;reply;": the command (or a reserved word such as
// SEND3), a count that nothing reads, and the reply text awaited ("NO" for none).

#include "core/Lists.h"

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

QStringList ListBox5Items() {
    // ATI5 twice: the second answer is never awaited, both lines are judged on the first.
    return {"ATP?;1;OK;",    "ATSPID0?;1;OK;", "ATSPID1?;1;OK;", "AT&ZI0?;1;OK;",
            "AT&ZI1?;1;OK;", "AT&ZO0?;1;OK;",  "AT&ZO1?;1;OK;",  "ATSTBY?;1;OK;",
            "ATCODEC?;1;OK;", "AT&N?;1;OK;",   "ATI5;1;OK;",     "ATI5;1;OK;"};
}

QStringList ListBox6Items() {
    // The call type goes out twice, as the TA expects.
    return {"ATP=;1;OK;",     "ATSPID0=;1;OK;", "ATSPID1=;1;OK;", "ATSTBY=;1;OK;",
            "ATCODEC=;1;OK;", "AT&ZI0=;1;OK;",  "AT&ZI1=;1;OK;",  "AT&ZO0=;1;OK;",
            "AT&ZO1=;1;OK;",  "AT&N0;1;OK;",    "AT&N0;1;OK;",    "AT&W0&W1;1;OK;"};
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
