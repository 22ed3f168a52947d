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

// The results of one kind, or of one session, that could not be read: named at the end.
struct LeftOut {
    QStringList lines;
    // "_session_7.veska" is "Session 7", "_adhoc_3.veska" "Game 3", " 7.veska" "Session 7".
    void Add(const QString& label, const QString& fileName) {
        QString what = fileName;
        if (what.endsWith(QLatin1String(".veska"))) what.chop(6);
        if (what.startsWith(QLatin1String("_session_"))) what = "Session " + what.mid(9);
        else if (what.startsWith(QLatin1String("_adhoc_"))) what = "Game " + what.mid(7);
        else if (what.startsWith(u' ')) what = "Session " + what.mid(1);
        lines << Row({Value(label), Value(what), "could not be read"});
    }
};

const char* LabelOf(Games game) {
    switch (game) {
        case Games::CRT: return "CRT";
        case Games::NBack: return "NBack";
        case Games::DSST: return "DSST";
        case Games::TMT: return "TMT";
        case Games::Questionnaire: return "Questionnaire";
    }
    return "";
}

// A kind's results, oldest first, each on its own line after one line break for the section;
// read one at a time.
template <class T>
void Section(const MasterStorage& storage, PlatformTypes platform, const Sink& sink, LeftOut& leftOut) {
    if (storage.GetGameDataCount<T>(RetrievalId::Both) <= 0 && storage.UnreadableIn(storage.TaskFolder(TaskFolderOf<T>::game)).isEmpty())
        return;
    bool first = true;
    storage.ForEachGameData<T>(RetrievalId::Both, [&](const T& record) {
        if (first) sink(kLf);
        first = false;
        sink(kLf + TaskBlock(record, platform));
    });
    for (const QString& name : storage.UnreadableIn(storage.TaskFolder(TaskFolderOf<T>::game)))
        leftOut.Add(LabelOf(TaskFolderOf<T>::game), name);
}

void SectionOf(const MasterStorage& storage, Games game, PlatformTypes platform, const Sink& sink, LeftOut& leftOut) {
    switch (game) {
        case Games::CRT: return Section<CRTStorage>(storage, platform, sink, leftOut);
        case Games::NBack: return Section<NBackStorage>(storage, platform, sink, leftOut);
        case Games::DSST: return Section<DSSTStorage>(storage, platform, sink, leftOut);
        case Games::TMT: return Section<TMTStorage>(storage, platform, sink, leftOut);
        case Games::Questionnaire: return Section<QuestionaireStorage>(storage, platform, sink, leftOut);
    }
}

// The sessions at positions start .. start+count−1, each given to `f` with its position in the
// window; a session file that cannot be read is named at the end, and one of its results that
// cannot be read too. A position outside the stored ones, or a session file that went away, is an
// error rather than a shorter export.
template <class F>
void ForSessionsAt(const MasterStorage& storage, int start, int count, LeftOut& leftOut, F&& f) {
    const std::vector<MasterStorage::StoredFile> files = storage.Listing(storage.baseSessions);
    if (start < 0 || count < 0 || std::int64_t(start) + count > std::int64_t(files.size()))
        throw std::out_of_range("sessions: positions " + std::to_string(start) + " to " +
                                std::to_string(std::int64_t(start) + count - 1) + " asked, " +
                                std::to_string(files.size()) + " stored");
    for (int i = 0; i < count; ++i) {
        const MasterStorage::StoredFile& file = files[size_t(start + i)];
        std::shared_ptr<SessionStorage> session;
        try {
            session = storage.LoadSession(file.path);
        } catch (const std::exception&) {
            leftOut.Add("Session", file.name);
            continue;
        }
        if (!session) throw std::out_of_range("sessions: " + file.path.toStdString() + " is no longer stored");
        f(*session, i);
        if (!session->SessionFileId) continue;
        const QString name = "_session_" + *session->SessionFileId + ".veska";
        const std::pair<bool, Games> parts[] = {{bool(session->CRT()), Games::CRT},
                                                {bool(session->NBack()), Games::NBack},
                                                {bool(session->DSST()), Games::DSST},
                                                {bool(session->TMT()), Games::TMT},
                                                {bool(session->Questionaire()), Games::Questionnaire}};
        for (const auto& part : parts)
            if (!part.first && storage.UnreadableIn(storage.TaskFolder(part.second)).contains(name))
                leftOut.Add(LabelOf(part.second), name);
    }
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

int Write(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform, const Sink& sink) {
    if (!scope.full && scope.context == ReportContext::Kivra) {
        // The partner study's field: the task block exactly, nothing added.
        sink(KivraBlock(storage, scope.specificGame, platform));
        return 0;
    }
    // A window outside the stored sessions is refused before anything is written.
    const int total = scope.full ? 0 : storage.GetTotalSessionsCount();
    const int window = std::min(kReportWindow, total);
    const int firstOfWindow = scope.context == ReportContext::SingleSession ? total - scope.negativeIndex - 1
                                                                             : total - window - scope.negativeIndex;
    if (!scope.full && (scope.context == ReportContext::SingleSession || scope.context == ReportContext::SevenSession) &&
        (firstOfWindow < 0 || scope.negativeIndex < 0))
        throw std::out_of_range("sessions: the window lies outside the " + std::to_string(total) + " stored");
    LeftOut leftOut;
    sink(UserBlock(storage.userData));
    if (scope.full) {
        for (Games g : {Games::CRT, Games::NBack, Games::DSST, Games::TMT, Games::Questionnaire})
            SectionOf(storage, g, platform, sink, leftOut);
    } else {
        if (scope.context == ReportContext::SingleSession) {
            ForSessionsAt(storage, firstOfWindow, 1, leftOut,
                          [&](const SessionStorage& s, int) { sink(SessionBlock(s, "Single", platform)); });
        } else if (scope.context == ReportContext::SevenSession) {
            ForSessionsAt(storage, firstOfWindow, window, leftOut,
                          [&](const SessionStorage& s, int i) { sink(SessionBlock(s, Int(i), platform)); });
        } else if (scope.context == ReportContext::IndividualGameReport) {
            SectionOf(storage, scope.specificGame, platform, sink, leftOut);
        }
    }
    // After everything else, so every reader of the layout above still finds it as it was.
    for (int i = 0; i < leftOut.lines.size(); ++i) sink((i == 0 ? kLf + kLf : kLf) + leftOut.lines[i]);
    return int(leftOut.lines.size());
}

QString Build(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform, int* leftOut) {
    QString out;
    const int n = Write(storage, scope, platform, [&](const QString& piece) { out += piece; });
    if (leftOut) *leftOut = n;
    return out;
}

}  // namespace veska::csv
