#pragma once
// PDQ-5 questionnaire result: one answer per item and the 0..4000 score.
#include <vector>

#include "storage/abstract_storage.h"
#include "storage/date_time.h"
#include "storage/record_metrics_fwd.h"

namespace veska {

enum class AnswerId : std::int32_t { NotAnswered = 0, Never, Rarely, Sometimes, Often, VeryOften };

class QuestionStorage : public AbstractStorage {
    VESKA_RECORD(QuestionStorage, AbstractStorage)
public:
    std::int32_t TrialNumber = 0;
    AnswerId Id = AnswerId::NotAnswered;
};

class QuestionaireStorage : public AbstractStorage {
    VESKA_RECORD(QuestionaireStorage, AbstractStorage)
public:
    DateTime TimeStarted;
    DateTime TimeCompleted;
    std::vector<QuestionStorage> Trials;

    // Never 800, Rarely 600, Sometimes 400, Often 200, anything else 0; summed, not clamped.
    int Score() const;
    int TrialCount() const { return int(Trials.size()); }
    static const std::vector<RecordMetric<QuestionaireStorage>>& Metrics();
    // No summary fields to recompute.
    void OnBeforeSave() override {}
};

}  // namespace veska
