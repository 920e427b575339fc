// The texts of the six languages. One entry per language, in the order of the Language
// box; where a language has no wording of its own for a slot or caption, its entry holds
// the English text. "\r" in an error text breaks the line in the message box.

#include "i18n/Texts.h"

#include <array>

namespace i18n {
namespace {

constexpr std::array<LanguageTexts, LanguageCount> Languages = {{
    // English
    {
        .listText = "English",
        .code = LangEnglish,
        .chineseVariant = 0,
        .layoutShift = 0,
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
    },
    // Spanish
    {
        .listText = "Spanish",
        .code = LangSpanish,
        .chineseVariant = 0,
        .layoutShift = 60,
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
    },
    // Chinese-Taiwan
    {
        .listText = "Chinese-Taiwan",
        .code = LangChinese,
        .chineseVariant = VariantTaiwan,
        .layoutShift = 0,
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
    },
    // Chinese-PRC
    {
        .listText = "Chinese-PRC",
        .code = LangChinese,
        .chineseVariant = VariantPrc,
        .layoutShift = 0,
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
    },
    // Norwegian
    {
        .listText = "NORSK",
        .code = LangNorwegian,
        .chineseVariant = 0,
        .layoutShift = 70,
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
    },
    // Dutch
    {
        .listText = "DUTCH",
        .code = LangDutch,
        .chineseVariant = 0,
        .layoutShift = 20,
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

}  // namespace

const LanguageTexts& textsFor(int listIndex) {
    return Languages.at(static_cast<std::size_t>(listIndex));
}

int listIndexFor(unsigned code, int chineseVariant) {
    for (int i = 0; i < LanguageCount; ++i) {
        const LanguageTexts& texts = Languages[static_cast<std::size_t>(i)];
        if (texts.code != code) continue;
        if (code == LangChinese && texts.chineseVariant != chineseVariant) continue;
        return i;
    }
    return -1;
}

const LanguageTexts* findTexts(unsigned code, int chineseVariant) {
    const int index = listIndexFor(code, chineseVariant);
    return index < 0 ? nullptr : &Languages[static_cast<std::size_t>(index)];
}

std::vector<const char*> allTexts(const LanguageTexts& texts) {
    const StatusTable& s = texts.status;
    const CaptionTable& c = texts.captions;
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
    if (c.SpeedButton1Hint) all.push_back(c.SpeedButton1Hint);
    if (c.SpeedButton2Hint) all.push_back(c.SpeedButton2Hint);
    return all;
}

const ChineseOptionTable& chineseOptionTexts() { return ChineseOption; }

std::vector<const char*> allTexts(const ChineseOptionTable& t) {
    return {t.Label1, t.Label3, t.Label2, t.Label4, t.Panel5, t.Panel13,
            t.Panel11, t.Panel12, t.UPGRADE, t.Cancel, t.Label1Hint, t.Edit1Hint};
}

}  // namespace i18n
