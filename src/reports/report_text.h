#pragma once
// What the CSV export and the e-mailed report share: which results a report covers, dates in the
// device's general format, and the names stored values are written by.
#include <QLocale>
#include <QString>

#include "storage/crt_storage.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/questionaire_storage.h"

namespace veska {

// The report kinds the history tabs and the partner study select.
namespace ReportContext {
inline const QString SingleSession = QStringLiteral("SingleSession");
inline const QString SevenSession = QStringLiteral("SevenSession");
inline const QString IndividualGameReport = QStringLiteral("IndividualGameReport");
inline const QString Kivra = QStringLiteral("Kivra");
inline const QString DetailedReport = QStringLiteral("DetailedReport");
}  // namespace ReportContext

// One report's coverage: everything stored, or the window of `context`.
struct ReportScope {
    bool full = false;
    QString context = ReportContext::DetailedReport;
    int negativeIndex = 0;
    Games specificGame = Games::CRT;
};

// Windows hold at most this many sessions or results.
constexpr int kReportWindow = 7;

// Short date and long time of `locale`, as the device writes a date and time in general. The
// stamps carry no time zone, so the zone part of the locale's long time is left out.
QString GeneralDate(const DateTime& when, const QLocale& locale = QLocale());

// Stored values by name (the number for a value outside the set, as an enumeration prints).
QString Name(CRTTestArrowDirection value);
QString Name(ErrorId value);
QString Name(AnswerId value);
inline QString Name(InputTypes value) { return ToString(value); }
inline QString Name(PlatformTypes value) { return ToString(value); }
inline QString Name(Games value) { return ToString(value); }
inline QString Name(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// "VESKA_it_" + the patient code made safe for a file name + "_" + local time
// "yyyy-MM-dd_HH-mm-ss" (no extension). The code cannot leave the folder the file is put in.
QString ExportBaseName(const QString& patientCode);
// `folder` + "/" + `name`, refused (empty) when the result would not lie inside `folder`.
QString ExportPath(const QString& folder, const QString& name);

}  // namespace veska
