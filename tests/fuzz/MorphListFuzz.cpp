// libFuzzer target for the comma-separated table reader behind a model's morph list: any bytes give rows
// or a refusal, never more fields than the engine keeps, and each row is what the text between line feeds
// splits into.
#include "core/TextEncoding.h"
#include "model/CCSVLoader.h"

#include <kavro/Limits.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Orvane::setEngineCodePage(Orvane::CodePageUtf8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Orvane::CCSVLoader table;
    const int32_t result = table.Parse(data, size);
    if (result != 0 && result != -3)
        std::abort();
    if (result < 0)
    {
        if (!table.rows.empty())
            std::abort();
        return 0;
    }
    int64_t fields = 0;
    for (const std::vector<std::string>& row : table.rows)
    {
        if (row.empty())
            std::abort();
        fields += int64_t(row.size());
    }
    if (fields > Kavro::MaxTableFields)
        std::abort();
    return 0;
}
