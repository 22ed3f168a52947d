#pragma once
// The enumerations that result records store. Their numbers are written into files and their
// names double as scene names, so neither may change. AppManager aliases these.
#include <QString>
#include <cstdint>
#include <optional>

namespace veska {

enum class Games : std::int32_t { CRT = 0, NBack, DSST, TMT, Questionnaire };

enum class InputTypes : std::int32_t { Touch = 0, Keyboard, Mouse, None };

enum class PlatformTypes : std::int32_t { Windows = 0, OSX, Linux, Android, IOS, WebGL };

// "CRT", "NBack", "DSST", "TMT", "Questionnaire"; the decimal number for a value outside the set.
QString ToString(Games game);
// The value whose text form is `name` (exact, case-sensitive), or nothing.
std::optional<Games> GamesFromString(const QString& name);

QString ToString(InputTypes input);
QString ToString(PlatformTypes platform);

}  // namespace veska
