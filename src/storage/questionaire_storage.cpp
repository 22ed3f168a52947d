/*
 * Lays out questionnaire answers for storage and turns them into a score. Score() adds up points
 * per answer on each call, and Metrics() exposes that sum and the number of answers; neither is
 * kept in a field, so a save has nothing to refresh.
 */
#include "storage/questionaire_storage.h"

#include "storage/field_codecs.h"
#include "storage/record_metrics.h"

namespace veska {

const FieldTable& QuestionStorage::Fields() {
    using R = QuestionStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TrialNumber", &R::TrialNumber),
        MakeField<R>("Id", &R::Id),
    });
    return table;
}

const FieldTable& QuestionaireStorage::Fields() {
    using R = QuestionaireStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("Trials", &R::Trials),
    });
    return table;
}

const std::vector<RecordMetric<QuestionaireStorage>>& QuestionaireStorage::Metrics() {
    using R = QuestionaireStorage;
    static const std::vector<RecordMetric<R>> metrics = {{"Score", &R::Score}, {"TrialCount", &R::TrialCount}};
    return metrics;
}

int QuestionaireStorage::Score() const {
    // Summed in 64 bits so that the limit check at the end sees the true total. Never, Sometimes
    // and NotAnswered give 800 + 400 + 0 = 1200.
    std::int64_t score = 0;
    for (const QuestionStorage& q : Trials) {
        switch (q.Id) {
            case AnswerId::Never: score += 800; break;
            case AnswerId::Rarely: score += 600; break;
            case AnswerId::Sometimes: score += 400; break;
            case AnswerId::Often: score += 200; break;
            default: break;  // VeryOften, NotAnswered and unknown answers give nothing
        }
    }
    // No lower limit is needed, as no answer subtracts points.
    return score > INT32_MAX ? INT32_MAX : int(score);
}

}  // namespace veska
