#pragma once
// Who each task is, in one place. A task goes by three names: the `Games` value its records and
// scene carry ("NBack"), the product name people read ("Symbol Check") and the prefix of its game,
// gauges and results-screen values ("TBT"). Its results live in their own folder of a user's
// folder; its accent colour marks its scenes, tutorial, gauges and results screen.
#include <QStringView>
#include <array>
#include <cstdint>

#include "storage/game_types.h"

namespace veska {

struct TaskIdentity {
    Games game;
    const char* productName;   // "Symbol Check"
    const char* nameKey;       // the strings-table key of the product name: "SymbolCheck"
    const char* recordPrefix;  // "TBT"
    const char* folder;        // "NBACK": stored names, never to change
    std::uint32_t accent;      // 0xRRGGBB
    const char* icon;          // a resource path: "art/icon_symbol_check.svg"
};

// In `Games` order: the four timed tasks, then the questionnaire.
inline constexpr std::array<TaskIdentity, 5> kTaskIdentities{{
    {Games::CRT, "Spotter", "Spotter", "CRT", "CRT", 0xf5a623, "art/icon_spotter.svg"},
    {Games::NBack, "Symbol Check", "SymbolCheck", "TBT", "NBACK", 0x1fb5a8, "art/icon_symbol_check.svg"},
    {Games::DSST, "Code Breaker", "CodeBreaker", "DSS", "DSST", 0x8e6cf0, "art/icon_code_breaker.svg"},
    {Games::TMT, "Trails", "Trails", "TMT", "TMT", 0x3cc47c, "art/icon_trails.svg"},
    {Games::Questionnaire, "Questionnaire", "Questionnaire", "Questionnaire", "QUESTIONAIRE", 0x3d8bf2,
     "art/icon_questionnaire.svg"},
}};

inline constexpr std::array<Games, 4> kTimedTasks{Games::CRT, Games::NBack, Games::DSST, Games::TMT};

constexpr const TaskIdentity& Identity(Games game) {
    const auto i = static_cast<std::size_t>(game);
    return i < kTaskIdentities.size() ? kTaskIdentities[i] : kTaskIdentities.back();
}

// The task whose record prefix is `prefix` ("CRT", "TBT", "DSS", "TMT"), or null.
const TaskIdentity* IdentityByPrefix(QStringView prefix);

}  // namespace veska
