// The CSV text of one task of a session, as the partner study receives it: the task block of the
// CSV export (label row, summary header and values, trial header and one row per trial), without
// the user block or a session header.
#include <QLocale>
#include <QRegularExpression>

#include "app/app_manager.h"
#include "storage/session_storage.h"
#include "web/kivra_data.h"

namespace veska {

namespace {

// The device's general date and time: short date and long time of the current culture (without
// a time zone, which the stamps do not carry).
QString GeneralDateTime(const DateTime& stamp) {
    const QDateTime t = stamp.ToQDateTime();
    if (!t.isValid()) return QString();
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$"))).remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    return locale.toString(t.date(), QLocale::ShortFormat) + ' ' + locale.toString(t.time(), timeFormat);
}

// One row: every value followed by a comma; a value holding a comma, quote or line break is
// quoted so it cannot shift the columns after it.
QString Row(std::initializer_list<QString> values) {
    QString out;
    for (QString v : values) {
        if (v.contains(',') || v.contains('"') || v.contains('\n') || v.contains('\r')) v = '"' + v.replace("\"", "\"\"") + '"';
        out += v + ',';
    }
    return out;
}

QString N(long long v) { return QString::number(v); }
QString Opt(const std::optional<QString>& s) { return s.value_or(QString()); }

QString Name(CRTTestArrowDirection d) {
    switch (d) {
        case CRTTestArrowDirection::Left: return "Left";
        case CRTTestArrowDirection::Right: return "Right";
        case CRTTestArrowDirection::None: return "None";
    }
    return N(int(d));
}
QString Name(ErrorId e) {
    switch (e) {
        case ErrorId::None: return "None";
        case ErrorId::Anticipation: return "Anticipation";
        case ErrorId::Timeout: return "Timeout";
        case ErrorId::WrongButtonPress: return "WrongButtonPress";
    }
    return N(int(e));
}
QString Name(AnswerId a) {
    switch (a) {
        case AnswerId::NotAnswered: return "NotAnswered";
        case AnswerId::Never: return "Never";
        case AnswerId::Rarely: return "Rarely";
        case AnswerId::Sometimes: return "Sometimes";
        case AnswerId::Often: return "Often";
        case AnswerId::VeryOften: return "VeryOften";
    }
    return N(int(a));
}

template <class R>
QString Summary(const char* label, int score, const R& r, bool platform) {
    QString out = Row({label});
    if (platform) {
        out += '\n' + Row({"Score", "TimeStarted", "TimeCompleted", "Platform Type", "App Version", "Language"});
        out += '\n' + Row({N(score), GeneralDateTime(r.TimeStarted), GeneralDateTime(r.TimeCompleted), ToString(AppManager::PlatformType),
                           Opt(r.bundleVersion), Opt(r.language)});
    } else {
        out += '\n' + Row({"Score", "TimeStarted", "TimeCompleted", "App Version", "Language"});
        out += '\n' + Row({N(score), GeneralDateTime(r.TimeStarted), GeneralDateTime(r.TimeCompleted), Opt(r.bundleVersion), Opt(r.language)});
    }
    return out;
}

template <class R>
const R& Need(const std::shared_ptr<R>& r, const char* task) {
    if (!r) throw MissingResult(std::string("the session holds no ") + task + " result");
    return *r;
}

}  // namespace

QString KivraData::CsvText(const SessionStorage& session, Games game) {
    QString out;
    switch (game) {
        case Games::CRT: {
            const CRTStorage& r = Need(session.CRT(), "Spotter");
            out = Summary("CRT", r.CalculatedScore(), r, true);
            out += '\n' + Row({"TrialNumber", "ErrorType", "ImperativeSignal", "ImperativeSignalPosition", "Response",
                               "InterStimulusIntervalFromPreviousToThisInMilisecs", "LatencyInMilisecs", "Input Type"});
            for (const CRTTrialStorage& t : r.Trials)
                out += '\n' + Row({N(t.TrialNumber), Name(t.ErrorType), Name(t.ImperativeSignal), Name(t.ImperativeSignalPosition),
                                   Name(t.Response), N(t.InterStimulusIntervalFromPreviousToThisInMilisecs), N(t.LatencyInMilisecs),
                                   ToString(t.inputType)});
            break;
        }
        case Games::NBack: {
            const NBackStorage& r = Need(session.NBack(), "Symbol Check");
            out = Summary("NBack", r.CalculatedScore(), r, true);
            out += '\n' + Row({"LatencyInMilisecs", "Stimulus", "Response", "Input Type"});
            for (const NBackTrialStorage& t : r.Trials)
                out += '\n' + Row({N(t.LatencyInMilisecs), Opt(t.Stimulus), Opt(t.Response), ToString(t.inputType)});
            break;
        }
        case Games::DSST: {
            const DSSTStorage& r = Need(session.DSST(), "Code Breaker");
            out = Summary("DSST", r.CalculatedScore(), r, true);
            out += '\n' + Row({"CompletionTimeInMilisecs", "Errors", "GameVersion", "Input Type"});
            for (const DSSTTrialStorage& t : r.Trials)
                out += '\n' + Row({N(t.CompletionTimeInMilisecs), N(t.Errors), N(t.GameVersion), ToString(t.inputType)});
            break;
        }
        case Games::TMT: {
            const TMTStorage& r = Need(session.TMT(), "Trails");
            out = Summary("TMT", r.CalculatedScore(), r, true);
            out += '\n' + Row({"GameVersion", "LostContacts", "TransitionTimeInMilisecs", "WrongNodes", "Input Type"});
            for (const TMTTrialStorage& t : r.Trials)
                out += '\n' + Row({N(t.GameVersion), N(t.LostContacts), N(t.TransitionTimeInMilisecs), N(t.WrongNodes), ToString(t.inputType)});
            break;
        }
        case Games::Questionnaire: {
            const QuestionaireStorage& r = Need(session.Questionaire(), "questionnaire");
            out = Summary("Questionnaire", r.Score(), r, false);
            out += '\n' + Row({"TrialNumber", "AnswerId"});
            for (const QuestionStorage& t : r.Trials) out += '\n' + Row({N(t.TrialNumber), Name(t.Id)});
            break;
        }
    }
    return out;
}

}  // namespace veska
