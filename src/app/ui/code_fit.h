#pragma once
// Patient codes in the space a screen has for them. A code that fits is shown whole; a longer one
// keeps its distinctive end behind a middle ellipsis ("STUDY-A-…-0001"), and codes that would then
// look alike on one screen keep the part where they differ.
#include <QString>
#include <functional>
#include <vector>

namespace engine {
class Text;
}

namespace veska::ui {

// Width of a string as it would be shown (any unit, the same as `maxWidth`'s).
using Measure = std::function<double(const QString&)>;

QString FitCode(const QString& code, const Measure& width, double maxWidth);
// Each code fitted; two different codes never come out alike while the width leaves a way apart.
std::vector<QString> FitCodes(const std::vector<QString>& codes, const Measure& width, double maxWidth);

// Measured for `text` (its face and size, its box's width).
Measure MeasureFor(const engine::Text* text);
double WidthOf(const engine::Text* text);

}  // namespace veska::ui
