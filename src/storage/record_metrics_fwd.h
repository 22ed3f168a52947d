#pragma once
// The metric list's entry, for record headers that only name it (storage/record_metrics.h).
namespace veska {
template <class R> struct RecordMetric;
}
