#pragma once
// The user's language as a Windows language identifier, on systems that name it by a
// POSIX locale ("zh_TW.Big5", "nl_BE.UTF-8@euro"). Windows numbers it as
// (sub-language << 10) | primary language; the window picks its texts by the primary
// language and, for Chinese, by the high byte.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace platform {

// English (United States), for C, POSIX, empty and unknown locales.
inline constexpr quint16 DefaultLangId = 0x0409;

quint16 langIdFromLocale(const QString& localeName);

// The locale that names the language of messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; on macOS, where a program started from the Finder has none of
// them, the system's locale (QLocale::system()) when all three are empty.
quint16 langIdFromLocaleEnv();

// The rule of langIdFromLocaleEnv over given values: variable(name) reads a variable;
// systemLocale is the locale name taken when all three are empty (empty: English).
quint16 langIdFromLocaleVariables(const std::function<QString(const char* name)>& variable,
                                  const QString& systemLocale);

}  // namespace platform
