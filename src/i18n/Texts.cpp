// The texts of the six languages. One entry per language, in the order of the Language
// box; where a language has no wording of its own for a slot or caption, its entry holds
// the English text. "\r" in an error text breaks the line in the message box.

#include "i18n/Texts.h"

#include <array>
#include <iterator>

namespace i18n {
namespace {

// The program's own texts, one table per language (see ProgramTexts for their values).
constexpr ProgramTexts EnglishProgram = {
    .FileDoesNotExist = "File \"%1\" does not exist.",
    .FileIsFolder = "File \"%1\" is a folder, not a file.",
    .FileNotRegular = "File \"%1\" is not a regular file (a device, a pipe or a socket): it cannot be sent.",
    .FileNotOpened = "File \"%1\" cannot be opened: %2.",
    .FileNotRead = "File \"%1\" cannot be read: %2.",
    .FileEmpty = "File \"%1\" holds no line: there is nothing to send.",
    .LineTooLong = "File \"%1\": line %2 has %3 characters; at most %4 can be sent.",
    .LineFarTooLong = "File \"%1\": line %2 has more than %3 characters; at most %4 can be sent.",
    .LineHoldsNul = "File \"%1\": line %2 holds a NUL byte at column %3; the line would go out cut there.",
    .LineEndsInLf = "File \"%1\": line %2 holds a line feed (LF) without a carriage return before it, at column %3: "
                    "the lines of a firmware file end in CR or CR LF, not in LF alone.",
    .CannotOpenFile = "Cannot open file \"%1\": %2",
    .CannotReadFile = "Cannot read file \"%1\": %2",
    .UpgradeNotStarted = "The upgrade did not start: nothing was sent to the TA.",
    .TransferStalled = "Transfer of \"%1\" stopped: the serial port has sent nothing for %2 s.",
    .TransferStalledErased = "Transfer of \"%1\" stopped: the serial port has taken nothing for %2 s.\rThe TA has erased its flash and "
                                  "was sent %3 of %4 lines whole: it has no working firmware until the upgrade is run again.",
    .TransferStopped = "Transfer of \"%1\" stopped on request after %2 of %3 lines.",
    .SessionValueUnsendable = "The %1 value holds a character the TA cannot receive unchanged (U+%2).\rThe settings "
                              "were not written.",
    .SessionValueTooLong = "The %1 value is too long to send: a setting command holds at most %2 characters.\rThe "
                           "settings were not written.",
    .ValueUnsendable = "%1: the character %2 cannot be sent to the TA; type it as the TA's character set has it "
                       "(digits: 0 to 9).\rThe settings were not written.",
    .CharacterShown = "\"%1\" (%2)",
    .ValueTooLong = "%1: the value is too long to send: a setting command holds at most %2 characters.\rThe settings "
                    "were not written.",
    .NotAnInteger = "'%1' is not a valid integer value",
    .ListIndexOutOfBounds = "List index out of bounds (%1)",
    .GaugeOutOfRange = "Gauge value out of range (%1 < %2)",
    .UnknownError = "Unknown error",
    .LineLostUnknown = "the line hung up or the device went away",
    .NoScript = "no script for mode %1",
    .UpgradeDuringWrite = "The settings are being written: start the upgrade when the write has ended.",
    .BoxTitleError = "Error",
    .BoxTitleWarning = "Warning",
    .UpgradeFileTitle = "Upgrade File",
    .InitFileTitle = "Init File",
    .FilterUpgradeFile = "Upgrage File",
    .FilterAllFiles = "All file",
    .DetectModemName = "Detect Modem",
    .ChooseFileName = "Choose Upgrade File",
    .LanguageName = "Language",
    .ConsoleName = "Console",
};

constexpr ProgramTexts SpanishProgram = {
    .FileDoesNotExist = "El fichero \"%1\" no existe.",
    .FileIsFolder = "\"%1\" es una carpeta, no un fichero.",
    .FileNotRegular = "\"%1\" no es un fichero normal (es un dispositivo, una tubería o un socket): no se puede enviar.",
    .FileNotOpened = "No se puede abrir el fichero \"%1\": %2.",
    .FileNotRead = "No se puede leer el fichero \"%1\": %2.",
    .FileEmpty = "El fichero \"%1\" no contiene ninguna línea: no hay nada que enviar.",
    .LineTooLong = "Fichero \"%1\", línea %2: tiene %3 caracteres; se pueden enviar como máximo %4.",
    .LineFarTooLong = "Fichero \"%1\", línea %2: tiene más de %3 caracteres; se pueden enviar como máximo %4.",
    .LineHoldsNul = "Fichero \"%1\", línea %2: contiene un byte NUL en la columna %3; la línea se enviaría cortada ahí.",
    .LineEndsInLf = "Fichero \"%1\", línea %2: contiene un salto de línea (LF) sin retorno de carro delante, en la "
                    "columna %3: las líneas de un fichero de firmware terminan en CR o CR LF, no solo en LF.",
    .CannotOpenFile = "No se puede abrir el fichero \"%1\": %2",
    .CannotReadFile = "No se puede leer el fichero \"%1\": %2",
    .UpgradeNotStarted = "La actualización no ha comenzado: no se ha enviado nada al TA.",
    .TransferStalled = "La transferencia de \"%1\" se ha detenido: el puerto serie no ha enviado nada durante %2 s.",
    .TransferStalledErased = "La transferencia de \"%1\" se ha detenido: el puerto serie no ha aceptado nada durante %2 s.\rEl TA ha "
                                  "borrado su flash y ha recibido completas %3 de %4 líneas: no tendrá un firmware que funcione "
                                  "hasta que se vuelva a ejecutar la actualización.",
    .TransferStopped = "La transferencia de \"%1\" se ha detenido a petición tras %2 de %3 líneas.",
    .SessionValueUnsendable = "El valor de %1 contiene un carácter que el TA no puede recibir sin cambios (U+%2).\rLa "
                              "configuración no se ha grabado.",
    .SessionValueTooLong = "El valor de %1 es demasiado largo para enviarlo: un comando de configuración admite como "
                           "máximo %2 caracteres.\rLa configuración no se ha grabado.",
    .ValueUnsendable = "%1: el carácter %2 no se puede enviar al TA; escríbalo como lo tiene el juego de caracteres del "
                       "TA (cifras: 0 a 9).\rLa configuración no se ha grabado.",
    .CharacterShown = "\"%1\" (%2)",
    .ValueTooLong = "%1: el valor es demasiado largo para enviarlo: un comando de configuración admite como máximo %2 "
                    "caracteres.\rLa configuración no se ha grabado.",
    .NotAnInteger = "'%1' no es un número entero válido",
    .ListIndexOutOfBounds = "Índice de lista fuera de los límites (%1)",
    .GaugeOutOfRange = "Valor del indicador fuera de rango (%1 < %2)",
    .UnknownError = "Error desconocido",
    .LineLostUnknown = "la línea se ha colgado o el dispositivo ha desaparecido",
    .NoScript = "no hay guion para el modo %1",
    .UpgradeDuringWrite = "Se está grabando la configuración: inicie la actualización cuando haya terminado.",
    .BoxTitleError = "Error",
    .BoxTitleWarning = "Aviso",
    .UpgradeFileTitle = "Fichero de actualización",
    .InitFileTitle = "Fichero de inicialización",
    .FilterUpgradeFile = "Fichero de actualización",
    .FilterAllFiles = "Todos los ficheros",
    .DetectModemName = "Detectar módem",
    .ChooseFileName = "Elegir fichero de actualización",
    .LanguageName = "Idioma",
    .ConsoleName = "Consola",
};

constexpr ProgramTexts TaiwanProgram = {
    .FileDoesNotExist = "檔案 \"%1\" 不存在。",
    .FileIsFolder = "\"%1\" 是資料夾，不是檔案。",
    .FileNotRegular = "\"%1\" 不是一般檔案（是裝置、管線或通訊端），無法傳送。",
    .FileNotOpened = "無法開啟檔案 \"%1\"：%2。",
    .FileNotRead = "無法讀取檔案 \"%1\"：%2。",
    .FileEmpty = "檔案 \"%1\" 沒有任何一行，沒有可傳送的內容。",
    .LineTooLong = "檔案 \"%1\" 第 %2 行有 %3 個字元，最多只能傳送 %4 個。",
    .LineFarTooLong = "檔案 \"%1\" 第 %2 行超過 %3 個字元，最多只能傳送 %4 個。",
    .LineHoldsNul = "檔案 \"%1\" 第 %2 行第 %3 欄有 NUL 位元組，該行會在此被截斷。",
    .LineEndsInLf = "檔案 \"%1\" 第 %2 行第 %3 欄有換行字元 (LF)，前面沒有歸位字元 (CR)：韌體檔案的每一行必須以 CR "
                    "或 CR LF 結尾，不能只用 LF。",
    .CannotOpenFile = "無法開啟檔案 \"%1\"：%2",
    .CannotReadFile = "無法讀取檔案 \"%1\"：%2",
    .UpgradeNotStarted = "更新未開始：沒有傳送任何資料給 TA。",
    .TransferStalled = "\"%1\" 的傳送已停止：序列埠已有 %2 秒沒有送出任何資料。",
    .TransferStalledErased = "\"%1\" 的傳送已停止：序列埠已有 %2 秒沒有接收任何資料。\rTA 已清除其快閃記憶體，只收到完整的 %3 行（共 %4 行）："
                                  "在重新執行更新之前，它沒有可用的韌體。",
    .TransferStopped = "\"%1\" 的傳送已依要求停止，已傳送 %2 行，共 %3 行。",
    .SessionValueUnsendable = "%1 的值含有 TA 無法原樣接收的字元 (U+%2)。\r設定未寫入。",
    .SessionValueTooLong = "%1 的值太長，無法傳送：一個設定指令最多 %2 個字元。\r設定未寫入。",
    .ValueUnsendable = "%1：字元 %2 無法傳送給 TA，請以 TA 字元集中的字元輸入（數字：0 到 9）。\r設定未寫入。",
    .CharacterShown = "「%1」(%2)",
    .ValueTooLong = "%1：值太長，無法傳送：一個設定指令最多 %2 個字元。\r設定未寫入。",
    .NotAnInteger = "'%1' 不是有效的整數",
    .ListIndexOutOfBounds = "清單索引超出範圍 (%1)",
    .GaugeOutOfRange = "進度值超出範圍 (%1 < %2)",
    .UnknownError = "未知的錯誤",
    .LineLostUnknown = "線路已掛斷或裝置已移除",
    .NoScript = "模式 %1 沒有指令稿",
    .UpgradeDuringWrite = "正在寫入設定，請在寫入完成後再開始更新。",
    .BoxTitleError = "錯誤",
    .BoxTitleWarning = "警告",
    .UpgradeFileTitle = "更新檔",
    .InitFileTitle = "初始化檔案",
    .FilterUpgradeFile = "更新檔",
    .FilterAllFiles = "所有檔案",
    .DetectModemName = "偵測數據機",
    .ChooseFileName = "選擇更新檔",
    .LanguageName = "語言",
    .ConsoleName = "主控台",
};

constexpr ProgramTexts PrcProgram = {
    .FileDoesNotExist = "文件 \"%1\" 不存在。",
    .FileIsFolder = "\"%1\" 是文件夹，不是文件。",
    .FileNotRegular = "\"%1\" 不是普通文件（是设备、管道或套接字），无法发送。",
    .FileNotOpened = "无法打开文件 \"%1\"：%2。",
    .FileNotRead = "无法读取文件 \"%1\"：%2。",
    .FileEmpty = "文件 \"%1\" 没有任何一行，没有可发送的内容。",
    .LineTooLong = "文件 \"%1\" 第 %2 行有 %3 个字符，最多只能发送 %4 个。",
    .LineFarTooLong = "文件 \"%1\" 第 %2 行超过 %3 个字符，最多只能发送 %4 个。",
    .LineHoldsNul = "文件 \"%1\" 第 %2 行第 %3 列有 NUL 字节，该行会在此被截断。",
    .LineEndsInLf = "文件 \"%1\" 第 %2 行第 %3 列有换行符 (LF)，前面没有回车符 (CR)：固件文件的每一行必须以 CR 或 "
                    "CR LF 结尾，不能只用 LF。",
    .CannotOpenFile = "无法打开文件 \"%1\"：%2",
    .CannotReadFile = "无法读取文件 \"%1\"：%2",
    .UpgradeNotStarted = "升级未开始：没有向 TA 发送任何数据。",
    .TransferStalled = "\"%1\" 的传送已停止：串口已有 %2 秒没有发出任何数据。",
    .TransferStalledErased = "\"%1\" 的传送已停止：串口已有 %2 秒没有接收任何数据。\rTA 已擦除其闪存，只收到完整的 %3 行（共 %4 行）："
                                  "在重新运行升级之前，它没有可用的固件。",
    .TransferStopped = "\"%1\" 的传送已按要求停止，已发送 %2 行，共 %3 行。",
    .SessionValueUnsendable = "%1 的值含有 TA 无法原样接收的字符 (U+%2)。\r设置未写入。",
    .SessionValueTooLong = "%1 的值太长，无法发送：一条设置命令最多 %2 个字符。\r设置未写入。",
    .ValueUnsendable = "%1：字符 %2 无法发送给 TA，请用 TA 字符集中的字符输入（数字：0 到 9）。\r设置未写入。",
    .CharacterShown = "“%1”(%2)",
    .ValueTooLong = "%1：值太长，无法发送：一条设置命令最多 %2 个字符。\r设置未写入。",
    .NotAnInteger = "'%1' 不是有效的整数",
    .ListIndexOutOfBounds = "列表索引超出范围 (%1)",
    .GaugeOutOfRange = "进度值超出范围 (%1 < %2)",
    .UnknownError = "未知错误",
    .LineLostUnknown = "线路已挂断或设备已移除",
    .NoScript = "模式 %1 没有脚本",
    .UpgradeDuringWrite = "正在写入设置，请在写入完成后再开始升级。",
    .BoxTitleError = "错误",
    .BoxTitleWarning = "警告",
    .UpgradeFileTitle = "升级文件",
    .InitFileTitle = "初始化文件",
    .FilterUpgradeFile = "升级文件",
    .FilterAllFiles = "所有文件",
    .DetectModemName = "检测调制解调器",
    .ChooseFileName = "选择升级文件",
    .LanguageName = "语言",
    .ConsoleName = "控制台",
};

constexpr ProgramTexts NorwegianProgram = {
    .FileDoesNotExist = "Filen \"%1\" finnes ikke.",
    .FileIsFolder = "\"%1\" er en mappe, ikke en fil.",
    .FileNotRegular = "\"%1\" er ikke en vanlig fil (en enhet, et rør eller en sokkel): den kan ikke sendes.",
    .FileNotOpened = "Filen \"%1\" kan ikke åpnes: %2.",
    .FileNotRead = "Filen \"%1\" kan ikke leses: %2.",
    .FileEmpty = "Filen \"%1\" har ingen linjer: det er ingenting å sende.",
    .LineTooLong = "Filen \"%1\", linje %2: har %3 tegn; høyst %4 kan sendes.",
    .LineFarTooLong = "Filen \"%1\", linje %2: har mer enn %3 tegn; høyst %4 kan sendes.",
    .LineHoldsNul = "Filen \"%1\", linje %2: inneholder en NUL-byte i kolonne %3; linjen ville bli sendt avkuttet der.",
    .LineEndsInLf = "Filen \"%1\", linje %2: inneholder et linjeskift (LF) uten vognretur foran, i kolonne %3: "
                    "linjene i en fastvarefil slutter med CR eller CR LF, ikke med LF alene.",
    .CannotOpenFile = "Filen \"%1\" kan ikke åpnes: %2",
    .CannotReadFile = "Filen \"%1\" kan ikke leses: %2",
    .UpgradeNotStarted = "Oppgraderingen startet ikke: ingenting ble sendt til TA.",
    .TransferStalled = "Overføringen av \"%1\" stoppet: serieporten har ikke sendt noe på %2 s.",
    .TransferStalledErased = "Overføringen av \"%1\" stoppet: serieporten har ikke tatt imot noe på %2 s.\rTA har slettet flashminnet sitt "
                                  "og har fått %3 av %4 linjer hele: den har ingen fungerende fastvare før oppgraderingen kjøres på nytt.",
    .TransferStopped = "Overføringen av \"%1\" ble stoppet på forespørsel etter %2 av %3 linjer.",
    .SessionValueUnsendable = "Verdien for %1 inneholder et tegn som TA ikke kan motta uendret (U+%2).\rInnstillingene "
                              "ble ikke lagret.",
    .SessionValueTooLong = "Verdien for %1 er for lang til å sendes: en innstillingskommando rommer høyst %2 tegn.\r"
                           "Innstillingene ble ikke lagret.",
    .ValueUnsendable = "%1: tegnet %2 kan ikke sendes til TA; skriv det slik TA-ens tegnsett har det (sifre: 0 til 9).\r"
                       "Innstillingene ble ikke lagret.",
    .CharacterShown = "«%1» (%2)",
    .ValueTooLong = "%1: verdien er for lang til å sendes: en innstillingskommando rommer høyst %2 tegn.\r"
                    "Innstillingene ble ikke lagret.",
    .NotAnInteger = "'%1' er ikke et gyldig heltall",
    .ListIndexOutOfBounds = "Listeindeks utenfor grensene (%1)",
    .GaugeOutOfRange = "Måleverdi utenfor området (%1 < %2)",
    .UnknownError = "Ukjent feil",
    .LineLostUnknown = "linjen ble brutt eller enheten forsvant",
    .NoScript = "ingen skript for modus %1",
    .UpgradeDuringWrite = "Innstillingene lagres nå: start oppgraderingen når lagringen er ferdig.",
    .BoxTitleError = "Feil",
    .BoxTitleWarning = "Advarsel",
    .UpgradeFileTitle = "Oppgraderingsfil",
    .InitFileTitle = "Initialiseringsfil",
    .FilterUpgradeFile = "Oppgraderingsfil",
    .FilterAllFiles = "Alle filer",
    .DetectModemName = "Søk etter modem",
    .ChooseFileName = "Velg oppgraderingsfil",
    .LanguageName = "Språk",
    .ConsoleName = "Konsoll",
};

constexpr ProgramTexts DutchProgram = {
    .FileDoesNotExist = "Bestand \"%1\" bestaat niet.",
    .FileIsFolder = "\"%1\" is een map, geen bestand.",
    .FileNotRegular = "\"%1\" is geen gewoon bestand (een apparaat, een pipe of een socket): het kan niet worden "
                      "verzonden.",
    .FileNotOpened = "Bestand \"%1\" kan niet worden geopend: %2.",
    .FileNotRead = "Bestand \"%1\" kan niet worden gelezen: %2.",
    .FileEmpty = "Bestand \"%1\" bevat geen regel: er is niets te verzenden.",
    .LineTooLong = "Bestand \"%1\", regel %2: heeft %3 tekens; er kunnen er hoogstens %4 worden verzonden.",
    .LineFarTooLong = "Bestand \"%1\", regel %2: heeft meer dan %3 tekens; er kunnen er hoogstens %4 worden verzonden.",
    .LineHoldsNul = "Bestand \"%1\", regel %2: bevat een NUL-byte in kolom %3; de regel zou daar afgebroken worden "
                    "verzonden.",
    .LineEndsInLf = "Bestand \"%1\", regel %2: bevat een regelinvoer (LF) zonder wagenterugloop (CR) ervoor, in "
                    "kolom %3: de regels van een firmwarebestand eindigen op CR of CR LF, niet op LF alleen.",
    .CannotOpenFile = "Bestand \"%1\" kan niet worden geopend: %2",
    .CannotReadFile = "Bestand \"%1\" kan niet worden gelezen: %2",
    .UpgradeNotStarted = "De update is niet gestart: er is niets naar de TA verzonden.",
    .TransferStalled = "De overdracht van \"%1\" is gestopt: de seriële poort heeft %2 s niets verzonden.",
    .TransferStalledErased = "De overdracht van \"%1\" is gestopt: de seriële poort heeft %2 s niets aangenomen.\rDe TA heeft zijn "
                                  "flashgeheugen gewist en heeft %3 van de %4 regels volledig ontvangen: hij heeft geen werkende "
                                  "firmware totdat de update opnieuw wordt uitgevoerd.",
    .TransferStopped = "De overdracht van \"%1\" is op verzoek gestopt na %2 van %3 regels.",
    .SessionValueUnsendable = "De waarde van %1 bevat een teken dat de TA niet ongewijzigd kan ontvangen (U+%2).\rDe "
                              "instellingen zijn niet weggeschreven.",
    .SessionValueTooLong = "De waarde van %1 is te lang om te verzenden: een instellingsopdracht bevat hoogstens %2 "
                           "tekens.\rDe instellingen zijn niet weggeschreven.",
    .ValueUnsendable = "%1: het teken %2 kan niet naar de TA worden verzonden; typ het zoals de tekenset van de TA het "
                       "heeft (cijfers: 0 tot 9).\rDe instellingen zijn niet weggeschreven.",
    .CharacterShown = "\"%1\" (%2)",
    .ValueTooLong = "%1: de waarde is te lang om te verzenden: een instellingsopdracht bevat hoogstens %2 tekens.\rDe "
                    "instellingen zijn niet weggeschreven.",
    .NotAnInteger = "'%1' is geen geldig geheel getal",
    .ListIndexOutOfBounds = "Lijstindex buiten de grenzen (%1)",
    .GaugeOutOfRange = "Voortgangswaarde buiten bereik (%1 < %2)",
    .UnknownError = "Onbekende fout",
    .LineLostUnknown = "de lijn is verbroken of het apparaat is verdwenen",
    .NoScript = "geen script voor modus %1",
    .UpgradeDuringWrite = "De instellingen worden weggeschreven: start de update wanneer dat klaar is.",
    .BoxTitleError = "Fout",
    .BoxTitleWarning = "Waarschuwing",
    .UpgradeFileTitle = "Updatebestand",
    .InitFileTitle = "Initialisatiebestand",
    .FilterUpgradeFile = "Updatebestand",
    .FilterAllFiles = "Alle bestanden",
    .DetectModemName = "Modem detecteren",
    .ChooseFileName = "Updatebestand kiezen",
    .LanguageName = "Taal",
    .ConsoleName = "Console",
};

// The position in this array is the list index that textsFor takes and listIndexFor returns:
// English 0, Spanish 1, Chinese-Taiwan 2, Chinese-PRC 3, Norwegian 4, Dutch 5. Moving an entry
// changes what a given index means, and EnglishIndex has to go on naming the English one. An entry
// too many does not build, but one too few leaves a last entry full of null pointers, so
// LanguageCount and the list must change together. The two Chinese entries share one code and are
// told apart by chineseVariant. A null SpeedButton hint means the language has no such text.
constexpr std::array<LanguageTexts, LanguageCount> Languages = {{
    // English
    {
        .listText = "English",
        .code = LangEnglish,
        .chineseVariant = 0,
        .layoutShift = 0,
        .qtTranslations = "",
        .status =
            {
                .MsgDetectCom = "Detecting COM",
                .MsgSelectPortFile = "Select COM PORT and FILE,Press [UPGRADE]...",
                .MsgDetectError = "      Modem detect error\rClick [COM PORT] to detect again.",
                .MsgStartup = "Detecting MODEM ....",
                .MsgUpgradeError = "UPGRADE ERROR.",
                .MsgUpgradeDone = "Upgrade over . Thank you !!",
                .MsgInitialWait = "Initial now please wait ....",
                .MsgUpgradeWait = "Upgrade now please wait ....",
                .MsgLoading = "Loading",
                .MsgInitialOver = "Initial over,wait for upgrade...",
                .MsgUpgradeOver = "Upgrade over,wait for reset card....",
                .MsgFileNotFound = "File not found ?!",
                .MsgModemError = "Modem Error",
                .MsgErasing = "Erasing .......",
            },
        .captions =
            {
                .Tab1 = "UPGRADE",
                .Tab2 = "TA SETTING",
                .Label1 = "COM PORT:",
                .Label3 = "Upgrade File:",
                .Label4 = "Progress:",
                .Label5 = "Country Type:",
                .Label8 = "Dial Standby:",
                .Label9 = "sec",
                .Label18 = "-----------Calling party --------------",
                .Button1 = "Cancel",
                .Button2 = "OK",
                .Button3 = "OK",
                .Button4 = "Setting now, Please wait........................",
                .Button5 = "Cancel",
                .Cancel = "Cancel",
                .UPGRADE = "Upgrade",
                .Panel5 = "Version",
                .Panel11 = "OLD",
                .Panel12 = "NEW",
                .Panel13 = "Modem",
                .Label1Hint = "Click to Detect Modem",
                .Edit1Hint = "Double Click to search file",
                .CallC = "Call Type",
                .CallCItem0 = "Speech",
                .CallCItem1 = "3.1K Audio",
                .SetPots = "POTS SETTING",
                .Pots1 = "POTS1",
                .Pots2 = "POTS2",
                .Label10 = "MSN:",
                .Label11 = "SAD:",
                .Label20 = "",
                .SpeedButton1Hint = nullptr,
                .SpeedButton2Hint = nullptr,
                .Label11Hint = "Sub-address",
                .Label10Hint = "Multiple Subscriber Number",
            },
        .program = EnglishProgram,
    },
    // Spanish
    {
        .listText = "Spanish",
        .code = LangSpanish,
        .chineseVariant = 0,
        .layoutShift = 60,
        .qtTranslations = "es",
        .status =
            {
                .MsgDetectCom = "Detectando COM",
                .MsgSelectPortFile = "Seleccione PUERTO COM y FICHERO, y pulse en [ACTUALIZAR]",
                .MsgDetectError = "      Error en la Detección del Módem\rPulse en [PUERTO COM] y después en Detectar Módem",
                .MsgStartup = "Detectando Módem ....",
                .MsgUpgradeError = "ERROR en la Actualización",
                .MsgUpgradeDone = "Actualización realizada. ¡Gracias!",
                .MsgInitialWait = "Inicializando, por favor, espere ...",
                .MsgUpgradeWait = "Actualizando, por favor, espere ...",
                .MsgLoading = "Cargando",
                .MsgInitialOver = "Inicialización realizada, espere para actualización...",
                .MsgUpgradeOver = "Actualización realizada, espere inicialización de la tarjeta....",
                .MsgFileNotFound = "Fichero no encontrado",
                .MsgModemError = "Módem no Encontrado",
                .MsgErasing = "Erasing .......",
            },
        .captions =
            {
                .Tab1 = "ACTUALIZAR",
                .Tab2 = "CONFIGURACIÓN TA",
                .Label1 = "PUERTO COM:",
                .Label3 = "Fichero Actualización:",
                .Label4 = "En Proceso:",
                .Label5 = "PAIS:",
                .Label8 = "Standby Llamada:",
                .Label9 = "seg",
                .Label18 = "------ Llamada Saliente ---------",
                .Button1 = "Cancelar",
                .Button2 = "Aceptar",
                .Button3 = "Aceptar",
                .Button4 = "Grabando, por favor, espere.......................",
                .Button5 = "Cancelar",
                .Cancel = "Cancelar",
                .UPGRADE = "Actualizar",
                .Panel5 = "Versión",
                .Panel11 = "ANTIGUA",
                .Panel12 = "NUEVA",
                .Panel13 = "Módem",
                .Label1Hint = "Pulse en para detectar el módem",
                .Edit1Hint = "Pulse dos veces para buscar fichero",
                .CallC = "Tipo Llamada",
                .CallCItem0 = "Voz",
                .CallCItem1 = "Audio 3.1K",
                .SetPots = "Configuración Puertos Analógicos",
                .Pots1 = "Puerto Analógico 1",
                .Pots2 = "Puerto Analógico 2",
                .Label10 = "NUM:",
                .Label11 = "SUB:",
                .Label20 = "------ Número de Abonado ------",
                .SpeedButton1Hint = "Detectar Módem",
                .SpeedButton2Hint = "Abrir Fichero Firmware",
                .Label11Hint = "Subdirección",
                .Label10Hint = "Número de Abonado",
            },
        .program = SpanishProgram,
    },
    // Chinese-Taiwan
    {
        .listText = "Chinese-Taiwan",
        .code = LangChinese,
        .chineseVariant = VariantTaiwan,
        .layoutShift = 0,
        .qtTranslations = "zh_TW",
        .status =
            {
                .MsgDetectCom = "偵測通信埠",
                .MsgSelectPortFile = "選擇通信埠和更新檔,按[更新]...",
                .MsgDetectError = "      偵測數據機失敗\r按[通訊埠]左鍵偵測數據機.",
                .MsgStartup = "偵測數據機中....",
                .MsgUpgradeError = "更新錯誤 ....",
                .MsgUpgradeDone = "更新完成 .謝謝您 !!",
                .MsgInitialWait = "更新初始化中請稍待 ....",
                .MsgUpgradeWait = "更新中請稍待 ....",
                .MsgLoading = "更新中",
                .MsgInitialOver = "更新初始化完成,等待更新檔輸入...",
                .MsgUpgradeOver = "更新檔輸入完成,重新設定數據機中,請稍待....",
                .MsgFileNotFound = "檔案錯誤 ?!",
                .MsgModemError = "數據機錯誤",
                .MsgErasing = "清除中......",
            },
        .captions =
            {
                .Tab1 = "更新",
                .Tab2 = "TA 設定",
                .Label1 = "通訊埠:",
                .Label3 = "更新檔:",
                .Label4 = "進度:",
                .Label5 = "國別:",
                .Label8 = "撥號時間:",
                .Label9 = "秒",
                .Label18 = "-----------Calling party --------------",
                .Button1 = "取消",
                .Button2 = "確定",
                .Button3 = "確定",
                .Button4 = "設定中, 請稍待........................",
                .Button5 = "取消",
                .Cancel = "取消",
                .UPGRADE = "更新",
                .Panel5 = "版本",
                .Panel11 = "原版",
                .Panel12 = "新版",
                .Panel13 = "數據機",
                .Label1Hint = "按滑鼠左鍵偵測數據機",
                .Edit1Hint = "按滑鼠左鍵兩次搜尋檔案",
                .CallC = "Call Type",
                .CallCItem0 = "Speech",
                .CallCItem1 = "3.1K Audio",
                .SetPots = "電話服務設定",
                .Pots1 = "電話服務設定1",
                .Pots2 = "電話服務設定2",
                .Label10 = "MSN:",
                .Label11 = "SAD:",
                .Label20 = "",
                .SpeedButton1Hint = nullptr,
                .SpeedButton2Hint = nullptr,
                .Label11Hint = "Sub-address",
                .Label10Hint = "Multiple Subscriber Number",
            },
        .program = TaiwanProgram,
    },
    // Chinese-PRC
    {
        .listText = "Chinese-PRC",
        .code = LangChinese,
        .chineseVariant = VariantPrc,
        .layoutShift = 0,
        .qtTranslations = "zh_CN",
        .status =
            {
                .MsgDetectCom = "连接至调制解调器",
                .MsgSelectPortFile = "选择端口和升级文件，然后按升级韧件...",
                .MsgDetectError = "      连接至调制解调器出错\r确认[端口]连接至调制解调器.",
                .MsgStartup = "连接至调制解调器 ....",
                .MsgUpgradeError = "升级韧件出错.",
                .MsgUpgradeDone = "升级完成!谢谢!!",
                .MsgInitialWait = "正在初始化，请稍等....",
                .MsgUpgradeWait = "正在升级，请稍等 ....",
                .MsgLoading = "加载文件",
                .MsgInitialOver = "完成初始化，准备升级...",
                .MsgUpgradeOver = "完成升级，请重新设置....",
                .MsgFileNotFound = "文件未找到",
                .MsgModemError = "调制解调器出错",
                .MsgErasing = "Erasing .......",
            },
        .captions =
            {
                .Tab1 = "升级韧件",
                .Tab2 = "TA 设置",
                .Label1 = "端口:",
                .Label3 = "升级文件:",
                .Label4 = "进度:",
                .Label5 = "国别设定:",
                .Label8 = "拨号延迟:",
                .Label9 = "秒",
                .Label18 = "---------------- 呼叫 -----------------",
                .Button1 = "取消",
                .Button2 = "确定",
                .Button3 = "确定",
                .Button4 = "正在设置，请稍候.....................",
                .Button5 = "取消",
                .Cancel = "取消",
                .UPGRADE = "升级韧件",
                .Panel5 = "版本",
                .Panel11 = "旧版本",
                .Panel12 = "新版本",
                .Panel13 = "TA",
                .Label1Hint = "确认连接至调制解调器",
                .Edit1Hint = "双击选择升级文件",
                .CallC = "呼叫标准",
                .CallCItem0 = "语音",
                .CallCItem1 = "3.1K 音频",
                .SetPots = "端口设定",
                .Pots1 = "端口1",
                .Pots2 = "端口2",
                .Label10 = "MSN:",
                .Label11 = "SAD:",
                .Label20 = "",
                .SpeedButton1Hint = nullptr,
                .SpeedButton2Hint = nullptr,
                .Label11Hint = "Sub-address",
                .Label10Hint = "Multiple Subscriber Number",
            },
        .program = PrcProgram,
    },
    // Norwegian
    {
        .listText = "NORSK",
        .code = LangNorwegian,
        .chineseVariant = 0,
        .layoutShift = 70,
        .qtTranslations = "nb nn",
        .status =
            {
                .MsgDetectCom = "Søker etter modem",
                .MsgSelectPortFile = "Velg KOMMUNIKASJONSUTGANG og FIL, trykk [Oppgrader]..",
                .MsgDetectError = "      søke etter modemet FEIL\rKlikk [Kommunikasjonsutgang] for å søke etter modemet.",
                .MsgStartup = "Søker etter modem ....",
                .MsgUpgradeError = "Oppgrader FEIL.",
                .MsgUpgradeDone = "Oppgraderingen er ferdig !!",
                .MsgInitialWait = "Initialiserer nå, vennligst vent ....",
                .MsgUpgradeWait = "Oppgraderer nå, vennligst vent ....",
                .MsgLoading = "Laster fil",
                .MsgInitialOver = "Initialiseringen er ferdig, vent på oppgradering...",
                .MsgUpgradeOver = "Oppgraderingen er ferdig. Vennligst vent....",
                .MsgFileNotFound = "Fant ikke filen ?!",
                .MsgModemError = "Modem FEIL",
                .MsgErasing = "Erasing .......",
            },
        .captions =
            {
                .Tab1 = "Utført",
                .Tab2 = "TA INNSTILLINGER",
                .Label1 = "Kommunikasjonsutgang:",
                .Label3 = "Oppgraderings fil:",
                .Label4 = "Utført:",
                .Label5 = "Country Type:",
                .Label8 = "Ringe pause:",
                .Label9 = "sek",
                .Label18 = "---Utgående telefonnummer ---",
                .Button1 = "Avbryt",
                .Button2 = "OK",
                .Button3 = "OK",
                .Button4 = "Lagrer innstillingene, vennligst vent........",
                .Button5 = "Avbryt",
                .Cancel = "Avbryt",
                .UPGRADE = "Oppgrader",
                .Panel5 = "Versjon",
                .Panel11 = "Gammel",
                .Panel12 = "Ny",
                .Panel13 = "Modem",
                .Label1Hint = "Klikk for å søke etter modemet",
                .Edit1Hint = "Dobbeltklikk for å lete etter fil",
                .CallC = "Samtale modus",
                .CallCItem0 = "Tale",
                .CallCItem1 = "3.1K Audio",
                .SetPots = "POTS SETTING",
                .Pots1 = "POTS1",
                .Pots2 = "POTS2",
                .Label10 = "MSN:",
                .Label11 = "SAD:",
                .Label20 = "",
                .SpeedButton1Hint = nullptr,
                .SpeedButton2Hint = nullptr,
                .Label11Hint = "Sub-address",
                .Label10Hint = "Multiple Subscriber Number",
            },
        .program = NorwegianProgram,
    },
    // Dutch
    {
        .listText = "DUTCH",
        .code = LangDutch,
        .chineseVariant = 0,
        .layoutShift = 20,
        .qtTranslations = "nl",
        .status =
            {
                .MsgDetectCom = "ISDN TA wordt gedetecteerd",
                .MsgSelectPortFile = "Selecteer de COM poort en Bestand, Druk op [Update]...",
                .MsgDetectError = "                        Modem error\rDruk op [COM poort] om de ISDN Adapter te detecteren",
                .MsgStartup = "ISDN TA wordt gedetecteerd ....",
                .MsgUpgradeError = "Update ERROR.",
                .MsgUpgradeDone = "Update is klaar. Bedankt !!",
                .MsgInitialWait = "Init van TA wacht a.u.b.",
                .MsgUpgradeWait = "Updaten van TA wacht a.u.b.",
                .MsgLoading = "Laden",
                .MsgInitialOver = "Init klaar, wacht voor update...",
                .MsgUpgradeOver = "Update is klaar. Wacht totdat de TA gereset is",
                .MsgFileNotFound = "Bestand niet gevonden ?!",
                .MsgModemError = "Modem Error",
                .MsgErasing = "Erasing .......",
            },
        .captions =
            {
                .Tab1 = "UPDATE",
                .Tab2 = "TA INSTELLINGEN",
                .Label1 = "COM poort:",
                .Label3 = "Update Bestand:",
                .Label4 = "Voortgang:",
                .Label5 = "Land instelling:",
                .Label8 = "Bel Standb:",
                .Label9 = "Sec",
                .Label18 = "- Uitgaand Telefoonnummer -",
                .Button1 = "Afbreken",
                .Button2 = "OK",
                .Button3 = "OK",
                .Button4 = "Bezig met wegschrijven van data.............",
                .Button5 = "Afbreken",
                .Cancel = "Afbreken",
                .UPGRADE = "Update",
                .Panel5 = "Versie",
                .Panel11 = "Oud",
                .Panel12 = "Nieuw",
                .Panel13 = "Modem",
                .Label1Hint = "Druk op om de ISDN Adapter te detecteren",
                .Edit1Hint = "Klik dubbel om h et bestand te zoeken",
                .CallC = "Gespreks Type",
                .CallCItem0 = "Spraak",
                .CallCItem1 = "3.1K Audio",
                .SetPots = "Analoge poort instelling",
                .Pots1 = "Analoge poort 1",
                .Pots2 = "Analoge poort 2",
                .Label10 = "MSN:",
                .Label11 = "SAD:",
                .Label20 = "",
                .SpeedButton1Hint = nullptr,
                .SpeedButton2Hint = nullptr,
                .Label11Hint = "Sub address",
                .Label10Hint = "Telefoonnummer [MSN]",
            },
        .program = DutchProgram,
    },
}};

// The CHINESE start option: Chinese-Taiwan captions for the UPGRADE page, set before the
// language of the system is applied (so only Label2's survives, which no language sets).
constexpr ChineseOptionTable ChineseOption = {
    .Label1 = "通信埠    ：",
    .Label3 = "更新檔    ：",
    .Label2 = "初始化檔案：",
    .Label4 = "更新進度 ：",
    .Panel5 = "版本",
    .Panel13 = "數據機",
    .Panel11 = "未更新",
    .Panel12 = "已更新",
    .UPGRADE = "更新",
    .Cancel = "取消",
    .Label1Hint = "按滑鼠左鍵偵測數據機",
    .Edit1Hint = "按滑鼠左鍵二次搜尋檔案",
};

constexpr ProgramTextName ProgramTextNames[] = {
    {&ProgramTexts::FileDoesNotExist, "FileDoesNotExist"},
    {&ProgramTexts::FileIsFolder, "FileIsFolder"},
    {&ProgramTexts::FileNotRegular, "FileNotRegular"},
    {&ProgramTexts::FileNotOpened, "FileNotOpened"},
    {&ProgramTexts::FileNotRead, "FileNotRead"},
    {&ProgramTexts::FileEmpty, "FileEmpty"},
    {&ProgramTexts::LineTooLong, "LineTooLong"},
    {&ProgramTexts::LineFarTooLong, "LineFarTooLong"},
    {&ProgramTexts::LineHoldsNul, "LineHoldsNul"},
    {&ProgramTexts::LineEndsInLf, "LineEndsInLf"},
    {&ProgramTexts::CannotOpenFile, "CannotOpenFile"},
    {&ProgramTexts::CannotReadFile, "CannotReadFile"},
    {&ProgramTexts::UpgradeNotStarted, "UpgradeNotStarted"},
    {&ProgramTexts::TransferStalled, "TransferStalled"},
    {&ProgramTexts::TransferStalledErased, "TransferStalledErased"},
    {&ProgramTexts::TransferStopped, "TransferStopped"},
    {&ProgramTexts::SessionValueUnsendable, "SessionValueUnsendable"},
    {&ProgramTexts::SessionValueTooLong, "SessionValueTooLong"},
    {&ProgramTexts::ValueUnsendable, "ValueUnsendable"},
    {&ProgramTexts::CharacterShown, "CharacterShown"},
    {&ProgramTexts::ValueTooLong, "ValueTooLong"},
    {&ProgramTexts::NotAnInteger, "NotAnInteger"},
    {&ProgramTexts::ListIndexOutOfBounds, "ListIndexOutOfBounds"},
    {&ProgramTexts::GaugeOutOfRange, "GaugeOutOfRange"},
    {&ProgramTexts::UnknownError, "UnknownError"},
    {&ProgramTexts::LineLostUnknown, "LineLostUnknown"},
    {&ProgramTexts::NoScript, "NoScript"},
    {&ProgramTexts::UpgradeDuringWrite, "UpgradeDuringWrite"},
    {&ProgramTexts::BoxTitleError, "BoxTitleError"},
    {&ProgramTexts::BoxTitleWarning, "BoxTitleWarning"},
    {&ProgramTexts::UpgradeFileTitle, "UpgradeFileTitle"},
    {&ProgramTexts::InitFileTitle, "InitFileTitle"},
    {&ProgramTexts::FilterUpgradeFile, "FilterUpgradeFile"},
    {&ProgramTexts::FilterAllFiles, "FilterAllFiles"},
    {&ProgramTexts::DetectModemName, "DetectModemName"},
    {&ProgramTexts::ChooseFileName, "ChooseFileName"},
    {&ProgramTexts::LanguageName, "LanguageName"},
    {&ProgramTexts::ConsoleName, "ConsoleName"},
};
// ProgramTexts holds nothing but const char* fields, so its size divided by the size of a pointer
// is the number of its fields. There are 37 names, which with 8-byte pointers makes 296 bytes on
// both sides; a 38th field without a name would make it 296 against 304. What is compared is the
// count, so that each entry names a different field rests on the list itself. A field of another
// type in ProgramTexts would upset the sum.
static_assert(std::size(ProgramTextNames) * sizeof(const char*) == sizeof(ProgramTexts),
              "every program text is named in ProgramTextNames");

// Form texts that no entry of Languages sets, so they stay the same whichever language is chosen.
// They are also left out of allTexts, which reads a language's status, captions and program
// tables; code that needs them has to ask formTexts.
constexpr FormTexts Form = {
    .Label2 = "INIT File :",
    .Edit2Hint = "Double Click to search file",
    .ICtype = "IC TYPE:",
};

// Puts the values in place of %1 .. %9 in one pass: a value is never searched again.
QString fill(const QString& pattern, const QStringList& args) {
    // The result is built in a string of its own and the pattern is only read, which is what keeps
    // a value's own percent signs from being taken for marks. Take the pattern "%1: %2" with the
    // values "a%2.abs" and "denied": the result is "a%2.abs: denied". Replacing in place, one
    // value after another, would put "denied" into the file name as well.
    QString out;
    // A first guess at the space needed, which spares regrowth while the plain text is copied. It
    // is no limit: values longer than their two-character marks make the string grow as usual.
    out.reserve(pattern.size());
    // The walk goes by UTF-16 units, as QString stores them. A character that takes two units is
    // copied in two turns and comes out unchanged, since neither half can be a percent sign. The
    // index is qsizetype to match size(), and it moves on by one more than the loop's own step
    // when a mark has been replaced.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // The second test comes before the next character is read and keeps that read inside the
        // pattern. A percent sign at the very end, as in "100%", therefore falls through and is
        // copied as it stands.
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            // A mark is one digit long, and digitValue gives -1 for a character that is no digit,
            // which the range test below turns away. As the digit after it is not looked at, "%10"
            // means the value of %1 followed by a 0, so a text can take nine values at most.
            const int n = pattern[i + 1].digitValue();
            // Values are counted from 1, so %0 is no mark, and a number beyond the list is left in
            // the text instead of reading past its end. With the single value 5, "(%1 < %2)"
            // becomes "(5 < %2)": a forgotten value shows up in the message and does no other
            // harm. Values that no mark asks for are dropped without a word.
            if (n >= 1 && n <= args.size()) {
                // The list starts at 0 and the marks at 1, hence the step down: %2 takes args[1].
                // Nothing is used up by this, so a text may show the same value twice.
                out += args[n - 1];
                // Steps over the digit of the mark, while the loop's own step goes over the
                // percent sign. Without it "(%1 < %2)" with the values -1 and 0 would read "(-11 <
                // 02)" instead of "(-1 < 0)".
                ++i;
                // Passes over the plain copy below, which would otherwise put the percent sign
                // itself after the value.
                continue;
            }
        }
        // Reached by ordinary text and by a percent sign that starts no usable mark; the character
        // after such a sign gets a turn of its own. There is no way to escape a mark: in "%%1" the
        // first sign is copied and the second still begins %1, so with the value 7 the result is
        // "%7".
        out += c;
    }
    // An empty pattern gives an empty string, and a pattern without marks comes back unchanged
    // whatever values were passed.
    return out;
}

}  // namespace

// The span is a view of the constant array above, not a copy. The array lives as long as the
// program, so the span and the entries in it can be kept. They come in the order of the list,
// which follows the order of the fields in ProgramTexts.
std::span<const ProgramTextName> programTexts() { return ProgramTextNames; }

// Takes a Message apart for the overload that does the work, so both forms give the same wording.
// The language is chosen here and not when the Message is made: the same Message can be written to
// a log in English and shown in a window in Dutch.
QString words(const LanguageTexts& language, const Message& message) {
    return words(language, message.text, message.args);
}

// Two choices meet here: the member pointer says which text, the language says whose table it is
// read from. The values go in as they are and are not translated, so a value that is itself
// wording, such as the one made from CharacterShown, has to be worded in the same language before
// it is passed.
QString words(const LanguageTexts& language, ProgramText text, const QStringList& args) {
    // A Message made without a text holds a null member pointer, and reading a field through one
    // is undefined. Such a message is worded as an empty string, and its values, if it has any,
    // are not shown.
    if (!text) return QString();
    // The member access binds before .*, so this is the program table of the language and then the
    // field that text points to. The bytes are decoded first and the values put in afterwards, so
    // that fill works on whole QChars and values that are already QStrings need no conversion. For
    // NotAnInteger in Dutch with the value 12x the result is: '12x' is geen geldig geheel getal.
    return fill(QString::fromUtf8(language.program.*text), args);
}

// English comes from the entry at EnglishIndex, whatever language the window shows, so logs read
// the same for all users. TextError calls this while its base class is being built, before it
// moves the message into its own member; the text behind what() is thus fixed at the throw, while
// message() can still be worded in another language later.
QString english(const Message& message) { return words(textsFor(EnglishIndex), message); }

// For callers that have a text but no Message. The empty default for the values stands in the
// declaration in Message.h, so a text without marks can be asked for alone, as in
// english(&ProgramTexts::UnknownError), which gives "Unknown error".
QString english(ProgramText text, const QStringList& args) { return words(textsFor(EnglishIndex), text, args); }

// Returns the one constant table by reference. It lasts for the whole run, so callers may keep the
// reference or the pointers in it.
const FormTexts& formTexts() { return Form; }

// Takes a position in the language list, not a language code; a code has to go through
// listIndexFor first. The entry is constant and lasts as long as the program, so the reference
// stays good after the user picks another language.
const LanguageTexts& textsFor(int listIndex) {
    // The checked at() also covers negative numbers: -1, which listIndexFor gives when nothing
    // fits, turns into the largest std::size_t in the cast and makes at() throw std::out_of_range.
    // With [] the same index would read memory outside the array.
    return Languages.at(static_cast<std::size_t>(listIndex));
}

// Finds the list position for a language code, with the variant settling which Chinese is meant.
// The result is an index textsFor accepts, or -1. Callers have to test for -1 before they pass it
// on, since textsFor throws for it.
int listIndexFor(unsigned code, int chineseVariant) {
    // Goes through the entries in list order and stops at the first that fits, so if two entries
    // ever shared a code outside Chinese, the later one could not be found this way.
    for (int i = 0; i < LanguageCount; ++i) {
        // The loop keeps i between 0 and LanguageCount - 1, the size of the array, so the
        // unchecked [] is enough here. The entry is taken by reference to avoid copying its tables
        // of pointers.
        const LanguageTexts& texts = Languages[static_cast<std::size_t>(i)];
        if (texts.code != code) continue;
        // The variant counts for Chinese alone, because only there do two entries share a code.
        // For LangChinese with VariantPrc the entry at 2 has the right code but the wrong variant
        // and is passed over, and 3 is returned. For LangNorwegian the variant is not looked at,
        // so any value gives 4. A Chinese variant that neither entry has ends in -1; there is no
        // falling back to one of the two.
        if (code == LangChinese && texts.chineseVariant != chineseVariant) continue;
        return i;
    }
    // No entry fits. The choice of another language, English for instance, is left to the caller,
    // who can tell this case apart because list positions start at 0.
    return -1;
}

// The same search as listIndexFor for callers that want the texts and not the position. It answers
// an unknown language with a null pointer, where textsFor would throw, so the result has to be
// tested before use.
const LanguageTexts* findTexts(unsigned code, int chineseVariant) {
    const int index = listIndexFor(code, chineseVariant);
    // The test comes first because -1 must not reach the array. The pointer leads into the
    // constant table: it is not the caller's to delete, and it stays good for the whole run.
    return index < 0 ? nullptr : &Languages[static_cast<std::size_t>(index)];
}

// Gathers the wording of one language in a flat list, for code that has to look at all of it and
// does not care which text is which. The list holds the tables' own pointers, not copies of the
// characters. The language's listText and qtTranslations are not part of it. The Chinese option's
// table has an overload of its own at the end.
std::vector<const char*> allTexts(const LanguageTexts& texts) {
    // Short names for the two tables whose fields are written out by hand below. A slot added to
    // StatusTable or CaptionTable has to be added to that list too, since nothing in the build
    // compares them; the program texts need no such care.
    const StatusTable& s = texts.status;
    const CaptionTable& c = texts.captions;
    // Holds the texts that each language sets: 14 status texts and 33 captions. The two
    // SpeedButton hints are kept out of this list because they can be null. With them and the 37
    // program texts Spanish comes to 86 entries, and the other languages to 84.
    std::vector<const char*> all = {
        s.MsgDetectCom, s.MsgSelectPortFile, s.MsgDetectError, s.MsgStartup, s.MsgUpgradeError,
        s.MsgUpgradeDone, s.MsgInitialWait, s.MsgUpgradeWait, s.MsgLoading, s.MsgInitialOver,
        s.MsgUpgradeOver, s.MsgFileNotFound, s.MsgModemError, s.MsgErasing,
        c.Tab1, c.Tab2, c.Label1, c.Label3, c.Label4, c.Label5, c.Label8, c.Label9, c.Label18,
        c.Button1, c.Button2, c.Button3, c.Button4, c.Button5, c.Cancel, c.UPGRADE, c.Panel5,
        c.Panel11, c.Panel12, c.Panel13, c.Label1Hint, c.Edit1Hint, c.CallC, c.CallCItem0,
        c.CallCItem1, c.SetPots, c.Pots1, c.Pots2, c.Label10, c.Label11, c.Label20,
        c.Label11Hint, c.Label10Hint,
    };
    // Spanish is the one language that sets this hint; in the others it is null. Leaving a null
    // out lets whoever walks the list read each entry as a string without testing it first.
    if (c.SpeedButton1Hint) all.push_back(c.SpeedButton1Hint);
    // Tested apart from the first hint, so a language may set one of the two without the other.
    if (c.SpeedButton2Hint) all.push_back(c.SpeedButton2Hint);
    // Goes by the list of names instead of by hand. The size check on that list makes the build
    // fail when a new program text is not entered there, and once it is entered it is gathered
    // here without a change.
    for (const ProgramTextName& entry : ProgramTextNames) all.push_back(texts.program.*entry.text);
    // The list belongs to the caller, but the strings behind it stay in the constant tables, so
    // entries copied out of it are still good after the vector is gone.
    return all;
}

// This table stands apart from Languages: it has no list index and no language code, so neither
// textsFor nor findTexts can reach it, and this function is the way to it. The reference is good
// for the whole run.
const ChineseOptionTable& chineseOptionTexts() { return ChineseOption; }

// The type of the argument picks this overload over the one for a language. It does not add the
// Chinese-Taiwan entry's texts, so code that needs the characters of both has to call both.
std::vector<const char*> allTexts(const ChineseOptionTable& t) {
    // All twelve fields of the option's table, in the order in which ChineseOption sets them. Each
    // has a text there, so no null test is made; a field added to the table has to be added here
    // by hand, and one that may be null would need the test that the SpeedButton hints get above.
    return {t.Label1, t.Label3, t.Label2, t.Label4, t.Panel5, t.Panel13,
            t.Panel11, t.Panel12, t.UPGRADE, t.Cancel, t.Label1Hint, t.Edit1Hint};
}

}  // namespace i18n
