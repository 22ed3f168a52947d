#pragma once
// A long Spotter history for the benchmarks: `games` stored games of 40 trials each, half session
// results and half free play, written straight under their names (no listing per save).
#include <QString>

#include "storage/crt_storage.h"
#include "storage/master_storage.h"

namespace bench_support {

inline void StoreSpotterHistory(veska::MasterStorage& ms, int games) {
    for (int g = 0; g < games; ++g) {
        veska::CRTStorage r;
        for (int i = 0; i < 40; ++i) {
            veska::CRTTrialStorage t;
            t.TrialNumber = i + 1;
            t.LatencyInMilisecs = 300 + (g * 7 + i * 37) % 300;
            r.Trials.push_back(t);
        }
        const QString name = g % 2 ? "/_adhoc_" + QString::number(g) : "/_session_" + QString::number(g / 2);
        r.Save(ms.baseCRT + name + ".veska");
    }
}

}  // namespace bench_support
