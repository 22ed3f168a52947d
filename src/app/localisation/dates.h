#pragma once
// Dates and times as each interface language writes them, through the language's QLocale: its
// month names, its order of day and month, its own marks ("5. Jan.", "1月5日", "jan. 5."), its digits.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace veska::dates {

// The locale of an interface language ("German" → de_DE); English (US) for any other name.
QLocale LocaleFor(const QString& language);

// The locale's pattern for a day of the year without the year or the weekday ("d. MMMM",
// "M月d日", "MMMM d."); `abbreviated` shortens the month and drops filler words ("d 'de' MMM" → "d MMM").
QString DayPattern(const QLocale& locale, bool abbreviated);
// The locale's pattern for a full date without the weekday ("d. MMMM yyyy").
QString DatePattern(const QLocale& locale);

// A day without the year, month abbreviated unless `fullMonth` (graph labels).
QString Day(const QDate& day, const QString& language, bool fullMonth = false);
// A full date for a sentence ("5. Januar 2026", "2026年1月5日").
QString Date(const QDate& day, const QString& language);
// A clock time in the locale's short form ("14:05", "2:05 PM").
QString Time(const QTime& time, const QString& language);

}  // namespace veska::dates
