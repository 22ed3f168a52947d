#pragma once
// The five flat records the web backend receives, one per part of a session. Their members are
// numbered codes agreed with the partner study: a run of task fields ("morvanti_s001" …), a small
// group of version and environment fields whose fourth member carries the result's CSV text, and
// an empty "veskaitToken" last. The member order is the order of the JSON body.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/json.h"

namespace veska {

class DataSubmission {
public:
    // Task field n (1-based): morvanti_s001 is Numbered(1).
    std::int32_t& Numbered(int n);
    std::int32_t Numbered(int n) const;
    // Group field n of 1, 2, 3, 5, 6 (…g001 …); the fourth is the CSV text.
    std::int32_t& Group(int n);
    std::int32_t Group(int n) const;
    QString& Csv() { return csv_; }
    const QString& Csv() const { return csv_; }
    QString veskaitToken;

    int NumberedCount() const { return int(numbered_.size()); }
    // "/api/game/1" … "/api/game/5".
    const char* Endpoint() const { return endpoint_; }
    // Member names in order ("morvanti_s001", …, "veskaitToken").
    std::vector<std::string> MemberNames() const;
    // One object, members in field order, ints as numbers and strings as strings.
    nlohmann::ordered_json ToJson() const;
    // The engine serialiser's compact text (what is posted before the key rewrite).
    QString ToJsonText() const;

    // Every member in order, as the engine serialiser visits a record.
    template <class Self, class V>
    static void VisitFields(Self& self, V&& field) {
        std::string name;
        for (int i = 1; i <= self.NumberedCount(); ++i) field((name = Code(self.numberedPrefix_, i)).c_str(), self.numbered_[std::size_t(i - 1)]);
        for (int g : {1, 2, 3}) field((name = Code(self.groupPrefix_, g)).c_str(), self.group_[g - 1]);
        field((name = Code(self.groupPrefix_, 4)).c_str(), self.csv_);
        if (self.environment_)
            for (int g : {5, 6}) field((name = Code(self.groupPrefix_, g)).c_str(), self.group_[g - 2]);
        field("veskaitToken", self.veskaitToken);
    }
    // "morvanti_s" and 7 → "morvanti_s007".
    static std::string Code(const std::string& prefix, int n);

protected:
    DataSubmission(const char* numberedPrefix, int count, const char* groupPrefix, bool environment, const char* endpoint);

private:
    std::string numberedPrefix_, groupPrefix_;
    std::vector<std::int32_t> numbered_;
    std::int32_t group_[5] = {};  // 001, 002, 003, 005, 006
    bool environment_;
    QString csv_;
    const char* endpoint_;
};

// Questionnaire: morvanti_pdq5001 … 006, morvanti_pg001 … 004.
struct DataSubmissionPDQ : DataSubmission {
    DataSubmissionPDQ() : DataSubmission("morvanti_pdq5", 6, "morvanti_pg", false, "/api/game/1") {}
};
// Spotter: morvanti_s001 … 026, morvanti_sg001 … 006.
struct DataSubmissionCRT : DataSubmission {
    DataSubmissionCRT() : DataSubmission("morvanti_s", 26, "morvanti_sg", true, "/api/game/2") {}
};
// Symbol Check: morvanti_sy001 … 022, morvanti_syg001 … 006.
struct DataSubmissionTBT : DataSubmission {
    DataSubmissionTBT() : DataSubmission("morvanti_sy", 22, "morvanti_syg", true, "/api/game/3") {}
};
// Code Breaker: morvanti_c001 … 022, morvanti_cg001 … 006.
struct DataSubmissionDSS : DataSubmission {
    DataSubmissionDSS() : DataSubmission("morvanti_c", 22, "morvanti_cg", true, "/api/game/4") {}
};
// Trails: morvanti_t001 … 024, morvanti_tg001 … 006.
struct DataSubmissionTMT : DataSubmission {
    DataSubmissionTMT() : DataSubmission("morvanti_t", 24, "morvanti_tg", true, "/api/game/5") {}
};

template <class R, class V>
    requires std::is_base_of_v<DataSubmission, std::remove_const_t<R>>
void engineJsonFields(R& r, V&& field) {
    DataSubmission::VisitFields(r, field);
}

// The echo service's answer: the two members the test submission reads.
struct PostmanEchoResults {
    QString headers;
    QString data;
};

// The small test value the echo submission sends.
struct SessionDataKivra {
    QString participant = QStringLiteral("test");
    QString session = QStringLiteral("echo");
    std::int32_t part = 0;
    bool complete = false;
};
ENGINE_JSON_RECORD(SessionDataKivra, participant, session, part, complete)

}  // namespace veska
