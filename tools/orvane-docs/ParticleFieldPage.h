#pragma once

#include <string>

namespace Orvane::Docs
{

// The Markdown page of the ".particle" record, field by field, from the engine's own field list: each
// field's key in the table form, its offset in the file, its type and size.
std::string particleFieldPage();

} // namespace Orvane::Docs
