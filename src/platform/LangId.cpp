#include "platform/LangId.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace platform {

namespace {

// Windows language identifiers by POSIX language and country. A row with no country is
// what the language alone (or with a country not listed) maps to: the primary language
// with the default sub-language, except where the language itself decides the writing
// (Chinese alone is taken as PRC Chinese, Nynorsk keeps its own sub-language).
// docs/language-ids.md shows the same table.
struct LangIdRow {
    const char* language;
    const char* country;
    quint16 id;
};

constexpr LangIdRow LangIdTable[] = {
    {"ar", "", 0x0401},
    {"bg", "", 0x0402},
    {"ca", "", 0x0403},
    {"zh", "", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "CN", 0x0804}, {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404},
    {"cs", "", 0x0405},
    {"da", "", 0x0406},
    {"de", "", 0x0407}, {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", "", 0x0408},
    {"en", "", 0x0409}, {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009}, {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09},
    {"en", "JM", 0x2009}, {"en", "BZ", 0x2809}, {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009},
    {"en", "PH", 0x3409}, {"en", "IN", 0x4009}, {"en", "MY", 0x4409}, {"en", "SG", 0x4809},
    {"es", "", 0x040A}, {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "GT", 0x100A},
    {"es", "CR", 0x140A}, {"es", "PA", 0x180A}, {"es", "DO", 0x1C0A}, {"es", "VE", 0x200A},
    {"es", "CO", 0x240A}, {"es", "PE", 0x280A}, {"es", "AR", 0x2C0A}, {"es", "EC", 0x300A},
    {"es", "CL", 0x340A}, {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A}, {"es", "BO", 0x400A},
    {"es", "SV", 0x440A}, {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A},
    {"es", "US", 0x540A},
    {"fi", "", 0x040B},
    {"fr", "", 0x040C}, {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C},
    {"he", "", 0x040D},
    {"hu", "", 0x040E},
    {"is", "", 0x040F},
    {"it", "", 0x0410}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"ja", "", 0x0411},
    {"ko", "", 0x0412},
    {"nl", "", 0x0413}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"nb", "", 0x0414}, {"no", "", 0x0414}, {"nn", "", 0x0814},
    {"pl", "", 0x0415},
    {"pt", "", 0x0416}, {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816},
    {"ro", "", 0x0418},
    {"ru", "", 0x0419},
    {"hr", "", 0x041A},
    {"sk", "", 0x041B},
    {"sq", "", 0x041C},
    {"sv", "", 0x041D}, {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D},
    {"th", "", 0x041E},
    {"tr", "", 0x041F},
    {"id", "", 0x0421},
    {"uk", "", 0x0422},
    {"be", "", 0x0423},
    {"sl", "", 0x0424},
    {"et", "", 0x0425},
    {"lv", "", 0x0426},
    {"lt", "", 0x0427},
    {"vi", "", 0x042A},
};

// Only the variables that name the language of messages, in the order the C library
// reads them.
constexpr const char* LocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

std::optional<quint16> lookUp(const QString& language, const QString& country) {
    for (const LangIdRow& row : LangIdTable)
        if (language == QLatin1String(row.language) && country == QLatin1String(row.country))
            return row.id;
    return std::nullopt;
}

}  // namespace

quint16 langIdFromLocale(const QString& localeName) {
    // "ll_CC.codeset@modifier": the codeset and the modifier do not change the language.
    static const QRegularExpression codesetOrModifier(QStringLiteral("[.@]"));
    static const QRegularExpression separator(QStringLiteral("[_-]"));
    QString name = localeName.trimmed();
    if (const qsizetype cut = name.indexOf(codesetOrModifier); cut >= 0) name.truncate(cut);
    const QStringList parts = name.split(separator);
    const QString language = parts.value(0).toLower();
    // The country is the first two-letter part after the language ("sr_Latn_RS" has a
    // script in between).
    QString country;
    for (qsizetype i = 1; i < parts.size() && country.isEmpty(); ++i)
        if (parts[i].size() == 2) country = parts[i].toUpper();

    if (const auto exact = lookUp(language, country)) return *exact;
    if (const auto languageOnly = lookUp(language, QString())) return *languageOnly;
    return DefaultLangId;
}

quint16 langIdFromLocaleVariables(const std::function<QString(const char* name)>& variable,
                                  const QString& systemLocale) {
    for (const char* name : LocaleVariables) {
        const QString value = variable(name);
        if (!value.isEmpty()) return langIdFromLocale(value);
    }
    return systemLocale.isEmpty() ? DefaultLangId : langIdFromLocale(systemLocale);
}

quint16 langIdFromLocaleEnv() {
#if defined(Q_OS_MACOS)
    // The user's language as set in System Settings.
    const QString systemLocale = QLocale::system().name();
#else
    // Elsewhere no variable means the C locale, as for every other program.
    const QString systemLocale;
#endif
    return langIdFromLocaleVariables([](const char* name) { return qEnvironmentVariable(name); }, systemLocale);
}

}  // namespace platform
