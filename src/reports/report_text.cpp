/*
 * Supplies the text pieces that the exports share: dates, names for stored values, and file names
 * with their paths. GeneralDate joins two locale formats after WithoutZone has stripped the zone
 * from the second. ExportBaseName cleans the patient code before it enters a file name, and
 * ExportPath then checks the finished path against its folder.
 */
#include "reports/report_text.h"

#include "engine/core/clock.h"
#include "storage/file_names.h"

namespace veska {

namespace {

// A time format without its time-zone fields ("t", "tt", …) and the spaces before them; quoted
// literal text stays as it is.
QString WithoutZone(const QString& format) {
    // For example, "h:mm:ss AP t" is copied up to the last space; the "t" then removes that space
    // and is itself dropped, leaving "h:mm:ss AP".
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // The quote itself is still copied, as the format needs it. A doubled quote flips the flag
        // twice and so leaves it unchanged.
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
            continue;
        }
        out += c;
    }
    // Handles a zone at the front, where the space after it would otherwise remain.
    return out.trimmed();
}

}  // namespace

QString GeneralDate(const DateTime& when, const QLocale& locale) {
    const QDateTime moment = when.ToQDateTime();
    // Only the time half goes through WithoutZone.
    const QString format = locale.dateFormat(QLocale::ShortFormat) + u' ' +
                           WithoutZone(locale.timeFormat(QLocale::LongFormat));
    return locale.toString(moment, format);
}

QString Name(CRTTestArrowDirection value) {
    switch (value) {
        case CRTTestArrowDirection::Left: return QStringLiteral("Left");
        case CRTTestArrowDirection::Right: return QStringLiteral("Right");
        case CRTTestArrowDirection::None: return QStringLiteral("None");
    }
    // Reached when stored data holds a number without an enumerator; it is written as digits, so
    // the value is not lost.
    return QString::number(static_cast<std::int32_t>(value));
}

QString Name(ErrorId value) {
    switch (value) {
        case ErrorId::None: return QStringLiteral("None");
        case ErrorId::Anticipation: return QStringLiteral("Anticipation");
        case ErrorId::Timeout: return QStringLiteral("Timeout");
        case ErrorId::WrongButtonPress: return QStringLiteral("WrongButtonPress");
    }
    return QString::number(static_cast<std::int32_t>(value));
}

QString Name(AnswerId value) {
    switch (value) {
        case AnswerId::NotAnswered: return QStringLiteral("NotAnswered");
        case AnswerId::Never: return QStringLiteral("Never");
        case AnswerId::Rarely: return QStringLiteral("Rarely");
        case AnswerId::Sometimes: return QStringLiteral("Sometimes");
        case AnswerId::Often: return QStringLiteral("Often");
        case AnswerId::VeryOften: return QStringLiteral("VeryOften");
    }
    return QString::number(static_cast<std::int32_t>(value));
}

QString ExportBaseName(const QString& patientCode) {
    // The time uses hyphens because Windows does not allow colons in file names. It is exact to
    // the second, so two names made for one code within the same second are equal.
    return QStringLiteral("VESKA_it_") + SafeFileNamePart(patientCode) + u'_' +
           engine::WallClock::Now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString ExportPath(const QString& folder, const QString& name) {
    const QString path = folder + u'/' + name;
    // Callers must test for the empty result before writing; CreateAndSendCSV turns it into a
    // failed export.
    return IsInsideFolder(folder, path) ? path : QString();
}

}  // namespace veska
