#pragma once

#include "DescriptionTable.h"
#include "ScriptCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane::Docs
{

// One file of docs/reference: its path below that folder and its bytes (Markdown, or a PNG picture).
struct GeneratedFile
{
    std::string path;
    std::vector<uint8_t> bytes;

    bool isPicture() const { return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0; }
};

// Every file of the script reference: an index, a page per class and one for the globals, the easing
// curves with their pictures and the particle record's fields.
std::vector<GeneratedFile> writeReference(const Catalogue& catalogue, const DescriptionTable& table);

} // namespace Orvane::Docs
