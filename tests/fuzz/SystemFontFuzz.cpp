// A game's own font file as the engine registers it: every face of the file is registered from memory,
// found by its own family name, measured, and its glyphs drawn in both bitmap formats at a few sizes,
// upright, italic and vertical. A character the face lacks is looked up among the installed faces, as
// in the game; that lookup makes a run slow.
// Seeds: ORVANE_FONT_SEED_DIR=corpus/ makes the target write there at start-up the installed test fonts
// (IPAex Gothic, DejaVu Sans and Serif Bold), each cut down by HarfBuzz's subsetter to the few characters its
// seed draws, so that it fits within -max_len, and followed by its four choice bytes.
#include "font/CGlyphRasterizer.h"
#include "font/FamilyNames.h"

#include <hb-subset.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The font file at path with only the given characters (and their vertical forms) kept; empty when the file
// cannot be read or cut down.
std::vector<uint8_t> fontSubset(const char* path, std::u32string_view characters)
{
    std::vector<uint8_t> bytes;
    hb_blob_t* file = hb_blob_create_from_file_or_fail(path);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (file && input)
    {
        hb_face_t* face = hb_face_create(file, 0);
        for (char32_t c : characters)
            hb_set_add(hb_subset_input_unicode_set(input), c);
        if (hb_face_t* subset = hb_subset_or_fail(face, input))
        {
            hb_blob_t* blob = hb_face_reference_blob(subset);
            unsigned int length = 0;
            const char* data = hb_blob_get_data(blob, &length);
            bytes.assign(data, data + length);
            hb_blob_destroy(blob);
            hb_face_destroy(subset);
        }
        hb_face_destroy(face);
    }
    hb_subset_input_destroy(input);
    hb_blob_destroy(file);
    return bytes;
}

void writeSeeds(const std::string& directory)
{
    const char* const Gothic = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
    const char* const Sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* const SerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    const struct
    {
        const char* name;
        const char* font;
        std::u32string_view characters;
        // Size (less 32, modulo 64), the character's two bytes, weight (in hundreds less one, modulo 9) and
        // italic (its low bit).
        uint8_t choice[4];
    } seeds[] = {
        {"gothic.ttf", Gothic, U"Aあ「」ー。", {44, 0x30, 0x42, 3}},
        {"gothic-vertical.ttf", Gothic, U"Aあ「」ー。", {60, 0x30, 0x0C, 1}},
        {"sans.ttf", Sans, U"AgÅﬁ", {40, 0x00, 0xC5, 4}},
        {"serif-bold.ttf", SerifBold, U"AgÅ", {20, 0x00, 0x67, 7}},
    };
    for (const auto& seed : seeds)
    {
        std::vector<uint8_t> bytes = fontSubset(seed.font, seed.characters);
        if (bytes.empty())
        {
            std::fprintf(stderr, "system_font_fuzz: seed %s not written: %s cannot be cut down\n", seed.name,
                         seed.font);
            continue;
        }
        bytes.insert(bytes.end(), std::begin(seed.choice), std::end(seed.choice));
        std::ofstream(directory + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_FONT_SEED_DIR"))
        writeSeeds(directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The last four bytes choose a size and a character; the rest is the font file.
    const uint8_t* choice = data + size - 4;
    size -= 4;
    auto* rasterizer = new Kavro::CGlyphRasterizer;
    std::vector<std::string> names;
    if (rasterizer->addFontMemory(data, size) > 0)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(rasterizer->library(), data, FT_Long(size), 0, &face) == 0)
        {
            names = Kavro::FamilyNames(face);
            FT_Done_Face(face);
        }
    }
    if (!names.empty())
    {
        // Large sizes are slow to draw: one in 256 inputs asks for a size past the bound.
        const int sizes[] = {12, choice[0] == 255 ? 1 << 20 : int(choice[0] % 64) - 32};
        const uint32_t codes[] = {'A', uint32_t(choice[1]) << 8 | choice[2]};
        for (int fontSize : sizes)
            for (const std::string& name : {names[0], "@" + names[0]})
            {
                Kavro::IFontFace* face = rasterizer->createFace(fontSize, 100 + choice[3] % 9 * 100, choice[3] & 1,
                                                                128, name.c_str());
                if (!face)
                    continue;
                const Kavro::FontTextMetrics metrics = face->getTextMetrics();
                if (metrics.height < 0 || metrics.height > 1 << 16)
                    __builtin_trap();
                for (uint32_t code : codes)
                    for (int format : {1, 6})
                    {
                        Kavro::GlyphMetrics glyph;
                        const int bytes = face->getGlyphBitmap(code, format, glyph, 0, nullptr);
                        if (bytes <= 0)
                            continue;
                        std::vector<uint8_t> bitmap(static_cast<size_t>(bytes));
                        if (face->getGlyphBitmap(code, format, glyph, uint32_t(bitmap.size()), bitmap.data()) != bytes)
                            __builtin_trap();
                    }
                face->release();
            }
    }
    rasterizer->release();
    return 0;
}
