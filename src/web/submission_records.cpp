/*
 * Gives checked access to a record's fields by their 1-based numbers and renders the record as
 * names or JSON. Both JSON forms go through the engine serialiser, which visits the fields in
 * VisitFields order; MemberNames repeats that order by hand, so the two must change together.
 */
#include "web/submission_records.h"

#include <cstdio>
#include <stdexcept>

namespace veska {

std::string DataSubmission::Code(const std::string& prefix, int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return prefix + digits;
}

namespace {
// Index of group field n in the stored five (001, 002, 003, 005, 006).
int GroupSlot(int n, bool environment) {
    // Number 4 has no slot because the CSV text is kept apart, so 5 and 6 move down to slots 3 and
    // 4 and asking for 4 throws.
    if (n >= 1 && n <= 3) return n - 1;
    if (environment && (n == 5 || n == 6)) return n - 2;
    throw std::out_of_range("no group field " + std::to_string(n));
}
}  // namespace

DataSubmission::DataSubmission(const char* numberedPrefix, int count, const char* groupPrefix, bool environment,
                               const char* endpoint)
    : numberedPrefix_(numberedPrefix), groupPrefix_(groupPrefix), numbered_(std::size_t(count), 0),
      environment_(environment), endpoint_(endpoint) {}

// Field 0 wraps to a huge index, so at() throws for it just as for a number past the end.
std::int32_t& DataSubmission::Numbered(int n) { return numbered_.at(std::size_t(n - 1)); }
std::int32_t DataSubmission::Numbered(int n) const { return numbered_.at(std::size_t(n - 1)); }
std::int32_t& DataSubmission::Group(int n) { return group_[GroupSlot(n, environment_)]; }
std::int32_t DataSubmission::Group(int n) const { return group_[GroupSlot(n, environment_)]; }

std::vector<std::string> DataSubmission::MemberNames() const {
    std::vector<std::string> out;
    for (int i = 1; i <= NumberedCount(); ++i) out.push_back(Code(numberedPrefix_, i));
    for (int g : {1, 2, 3, 4}) out.push_back(Code(groupPrefix_, g));
    if (environment_)
        for (int g : {5, 6}) out.push_back(Code(groupPrefix_, g));
    out.push_back("veskaitToken");
    return out;
}

nlohmann::ordered_json DataSubmission::ToJson() const { return engine::JsonUtility::ToJsonValue(*this); }

QString DataSubmission::ToJsonText() const { return engine::JsonUtility::ToJson(*this); }

}  // namespace veska
