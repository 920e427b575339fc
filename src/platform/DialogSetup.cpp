#include "platform/DialogSetup.h"

namespace platform {

namespace {

bool isPattern(const QString& fileName) {
    return fileName.contains(QLatin1Char('*')) || fileName.contains(QLatin1Char('?'));
}

// The patterns inside a Qt name filter "Name (p1 p2)", or the whole filter when it is
// patterns alone.
QString patternsOf(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !nameFilter.endsWith(QLatin1Char(')'))) return nameFilter;
    return nameFilter.mid(open + 1, nameFilter.size() - open - 2);
}

}  // namespace

QStringList qtNameFilters(const QString& windowsFilter) {
    QStringList filters;
    if (windowsFilter.isEmpty()) return filters;
    const QStringList fields = windowsFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        if (i == fields.size() - 1 && fields[i].isEmpty()) break;  // a closing "|"
        const QString name = fields[i].trimmed();
        QString patterns = fields.value(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        patterns = patterns.simplified();
        // A blank pattern filters nothing out.
        if (patterns.isEmpty()) patterns = QStringLiteral("*");
        filters << (name.isEmpty() ? patterns : QStringLiteral("%1 (%2)").arg(name, patterns));
    }
    return filters;
}

OpenDialogStart openDialogStart(const OpenDialogSettings& settings) {
    OpenDialogStart start;
    start.nameFilters = qtNameFilters(settings.filter);
    if (isPattern(settings.fileName)) {
        // The name box holds a pattern: it decides which files show.
        const QString pattern = settings.fileName.trimmed();
        for (const QString& filter : start.nameFilters)
            if (patternsOf(filter) == pattern) {
                start.selectedFilter = filter;
                break;
            }
        if (start.selectedFilter.isEmpty()) {
            start.nameFilters << pattern;
            start.selectedFilter = pattern;
        }
        return start;
    }
    // The index counts from 1; one outside the list selects the first filter.
    const int index = settings.filterIndex - 1;
    if (!start.nameFilters.isEmpty())
        start.selectedFilter = start.nameFilters.value(index, start.nameFilters.first());
    start.selectedFile = settings.fileName;
    return start;
}

QString messageBoxText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace platform
