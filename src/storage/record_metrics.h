#pragma once
// A task record's metrics, each listed once with how its trials give it and the summary field that
// stores it. The list fills the stored summary before a save and gives `records metrics` its
// output, so a new metric is one line in the record's list.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "storage/field_codecs.h"

namespace veska {

template <class R> struct RecordMetric {
    using IntGetter = int (R::*)() const;
    using FloatGetter = float (R::*)() const;

    // A whole-number metric and the field that stores it, if any (the score and the trial count
    // are not stored); likewise a fractional one.
    RecordMetric(const char* n, IntGetter get, std::int32_t R::*field = nullptr)
        : name(n), intGet(get), intField(field) {}
    RecordMetric(const char* n, FloatGetter get, float R::*field = nullptr)
        : name(n), floatGet(get), floatField(field) {}

    const char* name;  // as `records metrics` prints it: "CalculatedBestStreak"
    IntGetter intGet = nullptr;
    std::int32_t R::*intField = nullptr;
    FloatGetter floatGet = nullptr;
    float R::*floatField = nullptr;
};

// Copies every metric into its summary field.
template <class R> void StoreMetrics(R& record) {
    for (const RecordMetric<R>& m : R::Metrics()) {
        if (m.intGet && m.intField) record.*m.intField = (record.*m.intGet)();
        if (m.floatGet && m.floatField) record.*m.floatField = (record.*m.floatGet)();
    }
}

// Every metric by name, in list order.
template <class R> nlohmann::ordered_json MetricsJson(const R& record) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const RecordMetric<R>& m : R::Metrics()) {
        if (m.intGet) j[m.name] = (record.*m.intGet)();
        else j[m.name] = codec::FloatToJson((record.*m.floatGet)());
    }
    return j;
}

}  // namespace veska
