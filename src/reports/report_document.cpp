#include "reports/report_document.h"

#include <algorithm>
#include <array>

#include "engine/core/log.h"
#include "reports/clinical_summary.h"

namespace veska {

namespace {

const QString kLf = QStringLiteral("\n");
constexpr int kQuestionnairesPerStep = 5;

// A missing value prints as nothing after its label; OrNone is the variant that prints None.
QString Str(const std::optional<QString>& s) { return s.value_or(QString()); }
QString Num(int v) { return QString::number(v); }

// A stored result of one task, with the start time the tests header names.
struct Game {
    std::shared_ptr<AbstractStorage> record;
    // Copied out while the concrete type is known, since record only keeps the base type.
    DateTime started;
};

template <class T>
Game LoadGameOf(const MasterStorage& storage, int position) {
    // RetrievalId::Both has to match the one GameCount counts with, because positions are checked
    // against that count.
    auto games = storage.GetGameData<T>(position, 1, RetrievalId::Both);
    return {games.front(), games.front()->TimeStarted};
}

Game LoadGame(const MasterStorage& storage, Games kind, int position) {
    switch (kind) {
        case Games::CRT: return LoadGameOf<CRTStorage>(storage, position);
        case Games::NBack: return LoadGameOf<NBackStorage>(storage, position);
        case Games::DSST: return LoadGameOf<DSSTStorage>(storage, position);
        case Games::TMT: return LoadGameOf<TMTStorage>(storage, position);
        case Games::Questionnaire: return LoadGameOf<QuestionaireStorage>(storage, position);
    }
    throw ReportBlockError("unknown task " + std::to_string(int(kind)));
}

int GameCount(const MasterStorage& storage, Games kind) {
    switch (kind) {
        case Games::CRT: return storage.GetGameDataCount<CRTStorage>(RetrievalId::Both);
        case Games::NBack: return storage.GetGameDataCount<NBackStorage>(RetrievalId::Both);
        case Games::DSST: return storage.GetGameDataCount<DSSTStorage>(RetrievalId::Both);
        case Games::TMT: return storage.GetGameDataCount<TMTStorage>(RetrievalId::Both);
        case Games::Questionnaire: return storage.GetGameDataCount<QuestionaireStorage>(RetrievalId::Both);
    }
    // An unknown task counts as nothing stored, which makes the constructor mark the report empty.
    return 0;
}

template <class T>
const T& As(const AbstractStorage& record) {
    // The layout and the record come in separately, so the cast is tested before any field is
    // read; EmailReport::DetailedGame passes whatever specificGame holds.
    const T* r = dynamic_cast<const T*>(&record);
    if (!r) throw ReportBlockError("the record is not of the report's task");
    return *r;
}

// Title, score, platform, version and language of a task block.
template <class T>
QString GameHead(const char* title, const T& r, int score, const std::optional<PlatformTypes>& platform) {
    QString out = QString::fromLatin1(title) + u' ' + GeneralDate(r.TimeCompleted) + kLf;
    out += "Score: " + Num(score) + kLf;
    // Without a platform the whole line is left out, as for the questionnaire.
    if (platform) out += "Platform: " + Name(*platform) + kLf;
    out += "App Version: " + Str(r.bundleVersion) + kLf;
    out += "Language: " + Str(r.language) + kLf;
    return out;
}

// Empty text and a missing value look the same: both print None.
QString OrNone(const std::optional<QString>& s) { return s && !s->isEmpty() ? *s : QStringLiteral("None"); }

}  // namespace

namespace report {

QString UserInfo(const UserStorage& u) {
    QString out;
    out += "Patient Code: " + Str(u.patientCode) + kLf;
    out += "Age: " + Num(u.age) + kLf;
    out += QStringLiteral("Gender: ") + (u.male ? "Male" : "Female") + kLf;
    out += "LeftHanded: " + Name(u.leftHanded) + kLf;
    out += "Education Level: " + Str(u.educationLevel) + kLf;
    out += "Location: " + Str(u.location) + kLf;
    out += "Notes: " + Str(u.notes) + kLf;
    return out;
}

QString QuestionnaireSummary(const std::vector<std::shared_ptr<QuestionaireStorage>>& questionnaires) {
    static const char* const questions[] = {
        "Have trouble getting things organised?", "Have trouble concerntrating on what you were reading?",
        "Forget the date unless you looked it up?", "Forget what you talked about after a telephone conversation?",
        "Feel like your mind went totally blank?"};
    static const char* const labels[] = {"Never in the past 7 days: ", "Rarely (once or twice): ",
                                         "Sometimes (3 to 5 times): ", "Often (about once a day): ",
                                         "Very often (more than once a day): "};
    // counts[question][answer − Never]
    std::array<std::array<int, 5>, 5> counts{};
    for (const auto& q : questionnaires) {
        if (!q) continue;
        // Answers are matched to questions by their place in Trials. The bounds let a short
        // questionnaire count for the answers it has, and extra ones are ignored.
        for (size_t slot = 0; slot < 5 && slot < q->Trials.size(); ++slot) {
            // The labels follow the AnswerId values upwards from Never: an Id two above Never
            // gives 2, the Sometimes column. Anything outside 0 to 4 is not counted, so the totals
            // can be below five per questionnaire.
            const int a = static_cast<int>(q->Trials[slot].Id) - static_cast<int>(AnswerId::Never);
            if (a >= 0 && a < 5) ++counts[slot][size_t(a)];
        }
    }
    QString out = kLf + "PDQ-5D Summary" + kLf + "During the past 7 days, how often did you..." + kLf;
    std::array<int, 5> totals{};
    for (size_t q = 0; q < 5; ++q) {
        out += QString::fromLatin1(questions[q]) + kLf;
        for (size_t a = 0; a < 5; ++a) {
            out += QString::fromLatin1(labels[a]) + Num(counts[q][a]) + kLf;
            totals[a] += counts[q][a];
        }
    }
    out += "Total" + kLf;
    for (size_t a = 0; a < 5; ++a) out += QString::fromLatin1(labels[a]) + Num(totals[a]) + kLf;
    return out;
}

QString DetailedSession(const SessionStorage& s, PlatformTypes platform) {
    // Tested before the scores below dereference the records. One missing record rejects the
    // session as a whole, where the CSV export just leaves that task out.
    if (!s.HasAllTaskRecords()) throw ReportBlockError("the session lacks one of its results");
    QString out = "Session dated " + GeneralDate(s.TimeCompleted) + kLf;
    out += "CRT: " + Num(s.CRT()->CalculatedScore()) + "  NBack: " + Num(s.NBack()->CalculatedScore()) +
           "  DSST: " + Num(s.DSST()->CalculatedScore()) + "  TMT: " + Num(s.TMT()->CalculatedScore()) + kLf;
    out += DetailedGame(*s.Questionaire(), Games::Questionnaire, platform);
    out += DetailedGame(*s.CRT(), Games::CRT, platform);
    out += DetailedGame(*s.NBack(), Games::NBack, platform);
    out += DetailedGame(*s.DSST(), Games::DSST, platform);
    out += DetailedGame(*s.TMT(), Games::TMT, platform);
    return out;
}

// layout picks both the record type expected and the lines printed. Each case assigns its head to
// out and then appends to it. The trial lambda numbers from 0, while the questions of the
// questionnaire are numbered from 1.
QString DetailedGame(const AbstractStorage& record, Games layout, PlatformTypes platform) {
    QString out;
    auto trial = [&out](int i) { out += kLf + "Trial: " + Num(i) + kLf; };
    switch (layout) {
        case Games::CRT: {
            const auto& r = As<CRTStorage>(record);
            out = GameHead("CRT ", r, r.CalculatedScore(), platform);
            for (int i = 0; i < int(r.Trials.size()); ++i) {
                const CRTTrialStorage& t = r.Trials[size_t(i)];
                trial(i);
                out += "Imperative signal: " + Name(t.ImperativeSignal) + kLf;
                out += "Imperative signal position: " + Name(t.ImperativeSignalPosition) + kLf;
                out += "Inter-stimulus interval from previous to this in milisecs: " +
                       Num(t.InterStimulusIntervalFromPreviousToThisInMilisecs) + kLf;
                out += "Latency in milisecs: " + Num(t.LatencyInMilisecs) + kLf;
                out += "Response: " + Name(t.Response) + kLf;
            }
            break;
        }
        case Games::NBack: {
            const auto& r = As<NBackStorage>(record);
            out = GameHead("NBack ", r, r.CalculatedScore(), platform);
            for (int i = 0; i < int(r.Trials.size()); ++i) {
                const NBackTrialStorage& t = r.Trials[size_t(i)];
                trial(i);
                out += "Latency in miliseconds: " + Num(t.LatencyInMilisecs) + kLf;
                // Unlike the CSV export, which leaves the field empty, a missing response reads
                // None here.
                out += "Response: " + OrNone(t.Response) + kLf;
                out += "Stimulus: " + OrNone(t.Stimulus) + kLf;
                out += "Input: " + Name(t.inputType) + kLf;
            }
            break;
        }
        case Games::DSST: {
            const auto& r = As<DSSTStorage>(record);
            out = GameHead("DSST ", r, r.CalculatedScore(), platform);
            for (int i = 0; i < int(r.Trials.size()); ++i) {
                const DSSTTrialStorage& t = r.Trials[size_t(i)];
                trial(i);
                out += "Completion time in milisecs: " + Num(t.CompletionTimeInMilisecs) + kLf;
                out += "Errors: " + Num(t.Errors) + kLf;
                // A Code Breaker trial keeps no imperative; the report has always shown the input here.
                out += "Imperative: " + Name(t.inputType) + kLf;
                out += "Input: " + Name(t.inputType) + kLf;
            }
            break;
        }
        case Games::TMT: {
            const auto& r = As<TMTStorage>(record);
            out = GameHead("TMT ", r, r.CalculatedScore(), platform);
            for (int i = 0; i < int(r.Trials.size()); ++i) {
                const TMTTrialStorage& t = r.Trials[size_t(i)];
                trial(i);
                // Printed as Errors here, the same count the CSV export calls WrongNodes.
                out += "Errors: " + Num(t.WrongNodes) + kLf;
                out += "Lost contacts: " + Num(t.LostContacts) + kLf;
                out += "Transition time in miliseconds: " + Num(t.TransitionTimeInMilisecs) + kLf;
                out += "Input: " + Name(t.inputType) + kLf;
            }
            break;
        }
        case Games::Questionnaire: {
            const auto& r = As<QuestionaireStorage>(record);
            // The loop below reads five answers by index, so fewer would run past the end; further
            // answers are not printed.
            if (r.Trials.size() < 5) throw ReportBlockError("the questionnaire lacks answers");
            out = GameHead("PDQ-5D ", r, r.Score(), std::nullopt);
            out += kLf;
            for (int q = 0; q < 5; ++q) out += "Question " + Num(q + 1) + ": " + Name(r.Trials[size_t(q)].Id) + kLf;
            break;
        }
        default: throw ReportBlockError("unknown task layout");
    }
    // Three breaks close the block; AddBlock puts two more in front of the next one in reports
    // with several blocks.
    return out + kLf + kLf + kLf;
}

QString ToRtf(const QString& plainText, const QByteArray& png) {
    if (plainText.isEmpty()) return {};
    QString text = plainText;
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'{', QStringLiteral("\\{"));
    text.replace(u'}', QStringLiteral("\\}"));

    // The control words go into a separate string after the escaping, so their own braces and
    // backslashes stay active.
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard ");
    // The goal size of 10000 by 5000 keeps the 2:1 shape of the 1024 by 512 picture.
    out += QStringLiteral("{\\pict\\pngblip\\picw1024\\pich512\\picwgoal10000\\pichgoal5000\\hex ");
    out += QString::fromLatin1(png.toHex().toUpper());
    out += u'}';
    out.reserve(out.size() + text.size() * 2);
    for (QChar c : text) {
        if (c == u'\n') {
            out += QStringLiteral("\\par\r\n ");
        } else if (c.unicode() < 0x80) {
            out += c;
        } else {
            // One escape per UTF-16 unit (a pair above U+FFFF), as a signed 16-bit number, with
            // "?" for readers without Unicode.
            out += QStringLiteral("\\u") + QString::number(static_cast<std::int16_t>(c.unicode())) + u'?';
        }
    }
    out += QStringLiteral(" }");
    return out;
}

}  // namespace report

// ---- the builder ------------------------------------------------------------------------------

ReportBuilder::ReportBuilder(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform)
    : storage_(storage), scope_(scope), platform_(platform),
      routine_(scope.full ? ReportContext::DetailedReport : scope.context) {
    if (!IsRoutine(routine_)) {
        empty_ = finished_ = true;
        return;
    }
    scope_once_ = std::make_unique<MasterStorage::HistoryScope>(storage_);
    const int sessions = storage_.GetTotalSessionsCount();
    if (routine_ == ReportContext::DetailedReport) {
        first_ = 0;
        count_ = sessions;
        questionnaireCount_ = storage_.GetGameDataCount<QuestionaireStorage>(RetrievalId::Both);
    } else if (routine_ == ReportContext::SevenSession) {
        count_ = std::min(kReportWindow, sessions);
        first_ = sessions - count_ - scope_.negativeIndex;
    } else if (routine_ == ReportContext::SingleSession) {
        count_ = sessions > 0 ? 1 : 0;
        first_ = sessions - scope_.negativeIndex - 1;
    } else {
        const int c = GameCount(storage_, scope_.specificGame);
        count_ = std::min(kReportWindow, c);
        first_ = c - count_ - scope_.negativeIndex;
    }
    const int stored = routine_ == ReportContext::IndividualGameReport ? GameCount(storage_, scope_.specificGame) : sessions;
    if (count_ <= 0 || first_ < 0 || first_ + count_ > stored) {
        empty_ = finished_ = true;
        engine::Debug::LogWarning("Report " + routine_ + ": nothing stored in the window asked for");
        return;
    }
    if (routine_ != ReportContext::IndividualGameReport && storage_.HasUser()) {
        const auto& files = storage_.Listing(storage_.baseSessions);
        for (int i = first_; i < first_ + count_ && i < int(files.size()); ++i) sessionPaths_.push_back(files[size_t(i)].path);
    }
    if (questionnaireCount_ > 0) {
        for (const MasterStorage::StoredFile& f : storage_.Listing(storage_.baseQuestionaire))
            questionnairePaths_.push_back(f.path);
        questionnaireCount_ = int(questionnairePaths_.size());
    }
    total_ = count_ + (questionnaireCount_ + kQuestionnairesPerStep - 1) / kQuestionnairesPerStep;
}

bool ReportBuilder::IsRoutine(const QString& name) {
    return name == ReportContext::DetailedReport || name == ReportContext::SevenSession ||
           name == ReportContext::SingleSession || name == ReportContext::IndividualGameReport;
}

bool ReportBuilder::Step() {
    if (finished_) return false;
    if (questionnairesLoaded_ < questionnaireCount_) {
        // The full report's summary reads every questionnaire: a few files per step. One that
        // cannot be read is left out of the counts (and logged).
        const int n = std::min(kQuestionnairesPerStep, questionnaireCount_ - questionnairesLoaded_);
        for (int i = questionnairesLoaded_; i < questionnairesLoaded_ + n; ++i) {
            try {
                if (auto q = AbstractStorage::Load<QuestionaireStorage>(questionnairePaths_[size_t(i)]))
                    questionnaires_.push_back(std::move(q));
            } catch (const std::exception& e) {
                engine::Debug::LogWarning(QStringLiteral("Questionnaire left out of the summary: ") + e.what());
            }
        }
        questionnairesLoaded_ += n;
        ++done_;
        return true;
    }
    if (!started_) {
        Start();
        started_ = true;
    } else {
        AddBlock(next_);
    }
    ++next_;
    ++done_;
    if (next_ >= count_) finished_ = true;
    return !finished_;
}

QString ReportBuilder::SessionsHeader(int count) {
    auto started = [this](int position) {
        try {
            return GeneralDate(Session(position - first_)->TimeStarted);
        } catch (const std::exception& e) {
            engine::Debug::LogWarning(QStringLiteral("Report header: a session could not be read: ") + e.what());
            return QString();
        }
    };
    firstDate_ = started(first_);
    lastDate_ = count > 1 ? started(first_ + count - 1) : firstDate_;
    return kLf + "This report contains data from " + Num(count) + " sessions, from " + firstDate_ + " to " + lastDate_ + kLf;
}

void ReportBuilder::Start() {
    const QString user = report::UserInfo(storage_.userData);
    if (routine_ == ReportContext::DetailedReport || routine_ == ReportContext::SevenSession) {
        text_ = SessionsHeader(count_) + user + kLf + kLf + "Graph from last " + Num(std::min(count_, kReportWindow)) +
                " sessions" + kLf;
        if (routine_ == ReportContext::DetailedReport) {
            text_ += report::QuestionnaireSummary(questionnaires_);
            questionnaires_.clear();
        }
    } else if (routine_ == ReportContext::SingleSession) {
        QString date;
        try {
            date = GeneralDate(Session(0)->TimeStarted);
        } catch (const std::exception&) {
        }
        firstDate_ = lastDate_ = date;
        text_ = kLf + "This report contains data for the session completed on " + date + kLf + user + kLf + kLf + kLf + kLf;
    } else {
        auto started = [this](int position) {
            try {
                return GeneralDate(LoadGame(storage_, scope_.specificGame, position).started);
            } catch (const std::exception& e) {
                engine::Debug::LogWarning(QStringLiteral("Report header: a result could not be read: ") + e.what());
                return QString();
            }
        };
        firstDate_ = started(first_);
        lastDate_ = started(first_ + count_ - 1);
        text_ = kLf + "This report contains data from " + Num(count_) + " tests, from " + firstDate_ + " to " + lastDate_ + kLf +
                user + kLf + kLf;
    }
    AddBlock(0);
}

void ReportBuilder::AddBlock(int index) {
    const bool single = routine_ == ReportContext::SingleSession;
    if (!single) text_ += kLf + kLf;
    try {
        text_ += Block(index);
    } catch (const UnreadableResults& e) {
        // The block still names what could not be read, so the reader knows which result is missing.
        engine::Debug::Log(single ? kInvalidBlockText : kInvalidBlockText + u' ' + Num(index));
        engine::Debug::LogWarning(QStringLiteral("Report block left out: ") + e.what());
        text_ += kInvalidBlockText + QStringLiteral(" (could not be read: ") + e.which + u')';
    } catch (const std::exception& e) {
        engine::Debug::Log(single ? kInvalidBlockText : kInvalidBlockText + u' ' + Num(index));
        engine::Debug::LogWarning(QStringLiteral("Report block left out: ") + e.what());
        text_ += kInvalidBlockText;
    }
}

std::shared_ptr<SessionStorage> ReportBuilder::Session(int index) const {
    if (index < 0 || index >= int(sessionPaths_.size()))
        throw ReportBlockError("session " + std::to_string(first_ + index) + " is no longer stored");
    auto s = storage_.LoadSession(sessionPaths_[size_t(index)]);
    if (!s) throw ReportBlockError("session " + std::to_string(first_ + index) + " could not be read");
    return s;
}

QString ReportBuilder::Block(int index) {
    if (routine_ == ReportContext::IndividualGameReport) {
        const Game g = LoadGame(storage_, scope_.specificGame, first_ + index);
        QString block = report::DetailedGame(*g.record, scope_.specificGame, platform_);
        if (collector_) collector_->AddRecord(g.record, scope_.specificGame);
        return block;
    }
    const std::shared_ptr<SessionStorage> session = Session(index);
    if (collector_) collector_->AddSession(*session);
    if (!session->HasAllTaskRecords()) {
        // Which results of this session are missing or could not be read.
        QStringList missing;
        const QString id = session->SessionFileId.value_or(QStringLiteral("?"));
        if (!session->Questionaire()) missing << "PDQ-5D result of session " + id;
        if (!session->CRT()) missing << "CRT result of session " + id;
        if (!session->NBack()) missing << "NBack result of session " + id;
        if (!session->DSST()) missing << "DSST result of session " + id;
        if (!session->TMT()) missing << "TMT result of session " + id;
        throw UnreadableResults(missing.join(QStringLiteral(", ")));
    }
    return report::DetailedSession(*session, platform_);
}

}  // namespace veska
