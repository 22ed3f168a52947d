/*
 * Turns stored results into CSV text. Build picks the content from the scope, and the path then
 * runs through Section or SessionBlock to a TaskBlock overload, which hands its header and a row
 * function to the shared Block. Blocks carry no line break at their end; whoever adds the next one
 * writes the break first. Row does not quote, so text has to go through Value or FreeText before
 * it gets there. Errors of SessionsAt and of the storage pass through to the caller, which then
 * gets no text at all.
 */
#include "reports/csv_export.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace veska::csv {

namespace {

const QString kLf = QStringLiteral("\n");

// Values as given (already through Value or FreeText), each followed by its comma.
QString Row(std::initializer_list<QString> values) {
    QString out;
    for (const QString& v : values) {
        out += v;
        // The last value gets its comma too: A and B become A,B, with an empty field at the end.
        // Header and value rows share this, so their columns still line up.
        out += u',';
    }
    return out;
}

QString Int(int v) { return QString::number(v); }
// A missing value becomes an empty field, which keeps the later columns in place.
QString Text(const std::optional<QString>& s) { return Value(s.value_or(QString())); }
QString Date(const DateTime& d) { return Value(GeneralDate(d)); }

// Label row, summary header and values, trial header, then one row per trial.
template <class Record, class TrialRow>
QString Block(const QString& label, const Record& record, int score, const std::optional<PlatformTypes>& platform,
              std::initializer_list<QString> trialHeader, TrialRow trialRow) {
    QString out = Row({label});
    out += kLf;
    // Both branches must keep header and values in the same order. Without a platform the column
    // disappears from both rows at once, so App Version stays above its value.
    if (platform) {
        out += Row({"Score", "TimeStarted", "TimeCompleted", "Platform Type", "App Version", "Language"});
        out += kLf;
        out += Row({Int(score), Date(record.TimeStarted), Date(record.TimeCompleted), Value(Name(*platform)),
                    Text(record.bundleVersion), Text(record.language)});
    } else {
        out += Row({"Score", "TimeStarted", "TimeCompleted", "App Version", "Language"});
        out += kLf;
        out += Row({Int(score), Date(record.TimeStarted), Date(record.TimeCompleted), Text(record.bundleVersion),
                    Text(record.language)});
    }
    out += kLf;
    out += Row(trialHeader);
    for (const auto& trial : record.Trials) {
        // The break comes before each trial, so a record without trials ends with its header row.
        out += kLf;
        out += trialRow(trial);
    }
    return out;
}

// A kind's results, oldest first, each on its own line after one line break for the section.
template <class T>
QString Section(const MasterStorage& storage, PlatformTypes platform) {
    if (storage.GetGameDataCount<T>(RetrievalId::Both) <= 0) return {};
    // The text before a section ends without a break, so this one closes that row and the loop's
    // first one leaves an empty line. Later records follow after a single break, with no empty
    // line.
    QString out = kLf;
    for (const auto& record : storage.GetAllGameData<T>(RetrievalId::Both)) {
        out += kLf;
        out += TaskBlock(*record, platform);
    }
    return out;
}

// Maps the run-time task to the record type the storage templates need. A value outside the cases
// gives empty text.
QString SectionOf(const MasterStorage& storage, Games game, PlatformTypes platform) {
    switch (game) {
        case Games::CRT: return Section<CRTStorage>(storage, platform);
        case Games::NBack: return Section<NBackStorage>(storage, platform);
        case Games::DSST: return Section<DSSTStorage>(storage, platform);
        case Games::TMT: return Section<TMTStorage>(storage, platform);
        case Games::Questionnaire: return Section<QuestionaireStorage>(storage, platform);
    }
    return {};
}

// The sessions at positions start .. start+count−1; a position outside the stored ones, or a
// session file that went away, is an error rather than a shorter export.
std::vector<std::shared_ptr<SessionStorage>> SessionsAt(const MasterStorage& storage, int start, int count) {
    auto sessions = storage.GetSessions(start, count);
    // If 7 were asked and 5 came, the message names 2. Build calls front() on a one-session answer
    // without a test of its own and relies on this check.
    if (int(sessions.size()) != count)
        throw std::out_of_range("sessions: " + std::to_string(count - int(sessions.size())) +
                                " of the asked sessions are no longer stored");
    return sessions;
}

QString KivraBlock(const MasterStorage& storage, Games game, PlatformTypes platform) {
    // No active session, or one without a record of this task, gives empty text and no error.
    const SessionStorage* session = storage.ActiveSession();
    if (!session) return {};
    switch (game) {
        case Games::CRT: return session->CRT() ? TaskBlock(*session->CRT(), platform) : QString();
        case Games::NBack: return session->NBack() ? TaskBlock(*session->NBack(), platform) : QString();
        case Games::DSST: return session->DSST() ? TaskBlock(*session->DSST(), platform) : QString();
        case Games::TMT: return session->TMT() ? TaskBlock(*session->TMT(), platform) : QString();
        case Games::Questionnaire:
            return session->Questionaire() ? TaskBlock(*session->Questionaire(), platform) : QString();
    }
    return {};
}

}  // namespace

QString Value(const QString& text) {
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needsQuotes) return text;
    // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
    // as well: 5" pen, left becomes "5"" pen, left".
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString FreeText(const std::optional<QString>& text) {
    QString s = text.value_or(QString());
    if (!s.isEmpty()) {
        const QChar first = s.front();
        // The apostrophe goes in before Value runs, so it lands inside any quotes: =A1,B1 becomes
        // "'=A1,B1", and -5 becomes '-5.
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t') s.prepend(u'\'');
    }
    return Value(s);
}

QString UserBlock(const UserStorage& user) {
    QString out = kLf;
    out += Row({"Patient Code", "Age", "Male", "LeftHanded", "Location", "EducationLevel", "Notes"});
    out += kLf;
    out += Row({FreeText(user.patientCode), Int(user.age), Name(user.male), Name(user.leftHanded),
                FreeText(user.location), FreeText(user.educationLevel), FreeText(user.notes)});
    return out;
}

QString TaskBlock(const CRTStorage& record, PlatformTypes platform) {
    // Header and row function are matched by position alone: a column added to one needs its
    // counterpart at the same place in the other, here eight of each. The same goes for the
    // overloads below.
    return Block("CRT", record, record.CalculatedScore(), platform,
                 {"TrialNumber", "ErrorType", "ImperativeSignal", "ImperativeSignalPosition", "Response",
                  "InterStimulusIntervalFromPreviousToThisInMilisecs", "LatencyInMilisecs", "Input Type"},
                 [](const CRTTrialStorage& t) {
                     return Row({Int(t.TrialNumber), Name(t.ErrorType), Name(t.ImperativeSignal),
                                 Name(t.ImperativeSignalPosition), Name(t.Response),
                                 Int(t.InterStimulusIntervalFromPreviousToThisInMilisecs), Int(t.LatencyInMilisecs),
                                 Name(t.inputType)});
                 });
}

QString TaskBlock(const NBackStorage& record, PlatformTypes platform) {
    return Block("NBack", record, record.CalculatedScore(), platform,
                 {"LatencyInMilisecs", "Stimulus", "Response", "Input Type"}, [](const NBackTrialStorage& t) {
                     return Row({Int(t.LatencyInMilisecs), Text(t.Stimulus), Text(t.Response), Name(t.inputType)});
                 });
}

QString TaskBlock(const DSSTStorage& record, PlatformTypes platform) {
    return Block("DSST", record, record.CalculatedScore(), platform,
                 {"CompletionTimeInMilisecs", "Errors", "GameVersion", "Input Type"}, [](const DSSTTrialStorage& t) {
                     return Row({Int(t.CompletionTimeInMilisecs), Int(t.Errors), Int(t.GameVersion), Name(t.inputType)});
                 });
}

QString TaskBlock(const TMTStorage& record, PlatformTypes platform) {
    return Block("TMT", record, record.CalculatedScore(), platform,
                 {"GameVersion", "LostContacts", "TransitionTimeInMilisecs", "WrongNodes", "Input Type"},
                 [](const TMTTrialStorage& t) {
                     return Row({Int(t.GameVersion), Int(t.LostContacts), Int(t.TransitionTimeInMilisecs),
                                 Int(t.WrongNodes), Name(t.inputType)});
                 });
}

QString TaskBlock(const QuestionaireStorage& record, PlatformTypes) {
    // nullopt drops the Platform Type column. The unnamed platform argument lets Section and
    // SessionBlock call this overload like the others.
    return Block("Questionnaire", record, record.Score(), std::nullopt, {"TrialNumber", "AnswerId"},
                 [](const QuestionStorage& t) { return Row({Int(t.TrialNumber), Name(t.Id)}); });
}

QString SessionBlock(const SessionStorage& session, const QString& label, PlatformTypes platform) {
    QString out = kLf;
    out += Row({"Session", "Time Started", "Time Completed"});
    out += kLf;
    out += Row({Value(label), Date(session.TimeStarted), Date(session.TimeCompleted)});
    // A generic lambda, because each record has its own type and that type selects the TaskBlock
    // overload. Two breaks leave one empty line between blocks.
    auto add = [&](const auto& record) {
        if (!record) return;
        out += kLf;
        out += kLf;
        out += TaskBlock(*record, platform);
    };
    add(session.CRT());
    add(session.NBack());
    add(session.DSST());
    add(session.TMT());
    add(session.Questionaire());
    return out;
}

QString Build(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform) {
    if (scope.full) {
        QString out = UserBlock(storage.userData);
        for (Games g : {Games::CRT, Games::NBack, Games::DSST, Games::TMT, Games::Questionnaire})
            out += SectionOf(storage, g, platform);
        return out;
    }
    // Returns before UserBlock is called, so this export carries no patient row.
    if (scope.context == ReportContext::Kivra) return KivraBlock(storage, scope.specificGame, platform);

    QString out = UserBlock(storage.userData);
    const int total = storage.GetTotalSessionsCount();
    if (scope.context == ReportContext::SingleSession) {
        // Positions count from the oldest: with 10 sessions, negativeIndex 0 gives position 9, the
        // newest, and 2 gives position 7.
        out += SessionBlock(*SessionsAt(storage, total - scope.negativeIndex - 1, 1).front(), "Single", platform);
    } else if (scope.context == ReportContext::SevenSession) {
        const int n = std::min(kReportWindow, total);
        // With 20 sessions, a window of 7 and negativeIndex 3 the start is 20 - 7 - 3 = 10, so
        // positions 10 to 16 are written, labelled 0 to 6.
        const auto sessions = SessionsAt(storage, total - n - scope.negativeIndex, n);
        for (int i = 0; i < int(sessions.size()); ++i) out += SessionBlock(*sessions[size_t(i)], Int(i), platform);
    } else if (scope.context == ReportContext::IndividualGameReport) {
        out += SectionOf(storage, scope.specificGame, platform);
    }
    return out;
}

}  // namespace veska::csv
