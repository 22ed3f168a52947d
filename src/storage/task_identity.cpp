/*
 * Checks at compile time that the identity table follows the Games values, and finds a task by its
 * record prefix.
 */
#include "storage/task_identity.h"

#include <QLatin1String>

namespace veska {

// Identity() indexes by enum value, so a misplaced row would return another task's names and
// colour.
static_assert(
    [] {
        for (std::size_t i = 0; i < kTaskIdentities.size(); ++i)
            if (static_cast<std::size_t>(kTaskIdentities[i].game) != i) return false;
        return true;
    }(),
    "the identities are listed in Games order");

const TaskIdentity* IdentityByPrefix(QStringView prefix) {
    for (const TaskIdentity& t : kTaskIdentities)
        if (prefix == QLatin1String(t.recordPrefix)) return &t;
    return nullptr;
}

}  // namespace veska
