// Laying out a 400-character page of Japanese with ruby and planning its glyph lists (CText::create
// without a render device, so no list is made), against tokenizing the same page alone, the pass layout
// has to make anyway. Prints the median time per page of each and their ratio.
//
//   bench_text_layout [pages]     (default 2000)

#include "app/CApp.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/CText.h"
#include "text/CTextTokenizer.h"

#include "JapanesePage.h"
#include "MedianTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Glyphs from a table filled on first use, as a loaded font answers them.
class TableFont : public Orvane::CFont
{
public:
    explicit TableFont(int32_t size) : CFont(nullptr, 1), size(size) {}
    int unload() override { return 0; }
    Orvane::FontGlyph getGlyph(uint32_t code, int italic) override
    {
        auto& g = glyphs[code | (italic ? Orvane::ItalicGlyphBit : 0u)];
        if (g.width == 0)
        {
            g.width = code < 0x100 ? size / 2 : size;
            g.height = size;
            g.x = int32_t(code % 40) * size;
            g.y = int32_t(code / 40 % 40) * size;
        }
        return g;
    }
    std::pair<int32_t, int32_t> getMaxGlyphSize() override { return {size, size}; }
    void renderGlyph() override {}
    void clearGlyphCache() override {}

    int32_t size;
    std::unordered_map<uint32_t, Orvane::FontGlyph> glyphs;
};

using OrvaneBench::MedianMicroseconds;

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    Orvane::CApp* app = new Orvane::CApp("bench");
    Orvane::CApp::set(app);
    app->fontPool = new Orvane::CFontPool(app);
    app->fontPool->fonts["main"] = new TableFont(28);
    app->fontPool->fonts["ruby"] = new TableFont(12);

    const int32_t field[2] = {960, 540};
    Orvane::CText* text = new Orvane::CText(app, "", field);
    text->setFont("main");
    text->setRubyFont("ruby");
    const std::string source = OrvaneBench::JapanesePage();

    size_t glyphs = 0;
    const double layout = MedianMicroseconds(pages, [&] {
        text->create(source);
        glyphs = text->glyphList.size() + text->rubyGlyphList.size();
    });
    const double relayout = MedianMicroseconds(pages, [&] { text->setField(field[0] - (glyphs & 1), field[1]); });
    Orvane::CTextTokenizer tokenizer;
    const double tokenize = MedianMicroseconds(pages, [&] {
        tokenizer.clearLines();
        tokenizer.tokenize(source);
    });

    std::printf("page: %zu bytes, %zu base + %zu ruby glyphs, %d lines\n", source.size(), text->glyphList.size(),
                text->rubyGlyphList.size(), text->getLineCount());
    std::printf("layout:         %8.1f us/page\n", layout);
    std::printf("re-layout:      %8.1f us/page\n", relayout);
    std::printf("tokenize only:  %8.1f us/page\n", tokenize);
    std::printf("ratio layout / tokenize: %.2f\n", layout / tokenize);

    text->release();
    Orvane::CApp::set(nullptr);
    app->release();
    return 0;
}
