#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane::Docs
{

// One easing curve by its index and its parts: "easeBack2InOut" is family "Back", strength "2", kind
// "InOut"; the linear curve has family "Linear" and neither strength nor kind.
struct EasingName
{
    int index = 0;
    std::string name, family, strength, kind;
};
const std::vector<EasingName>& easingNames();

// The easing families in index order: "Linear", "Pow", "Back", "Elastic", "Bounce", "Sine".
std::vector<std::string> easingFamilies();

// A picture of every curve of a family, drawn from the engine's own curves: one cell per curve, a row per
// strength and a column per kind (In, Out, InOut, OutIn), each cell the value over time with the start and
// end values marked. 0xAARRGGBB pixels, rows top down.
struct Plot
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
Plot plotEasingFamily(const std::string& family);

// The kinds and strengths of a family in the order of the picture's columns and rows.
std::vector<std::string> easingKinds(const std::string& family);
std::vector<std::string> easingStrengths(const std::string& family);

} // namespace Orvane::Docs
