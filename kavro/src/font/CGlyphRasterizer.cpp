#include "font/CGlyphRasterizer.h"

#include "font/CFontFace.h"
#include "font/FamilyNames.h"

#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <fontconfig/fontconfig.h>

namespace Kavro
{

namespace
{

// A pattern asking for weight, slant and language; the caller adds what it looks for and destroys it.
FcPattern* basePattern(int weight, bool italic, const char* language)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (language)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    return pattern;
}

// The face's first family name, empty when one of its names is family: fontconfig answers its best face
// whatever family was asked for (the one it chooses when none is), and takes a name for a family's without
// case or blanks ("ipaex gothic").
std::string StandInFamily(FcPattern* match, const std::string& family)
{
    const std::string asked = FoldedFamily(family);
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (!asked.empty() && FoldedFamily(reinterpret_cast<const char*>(name)) == asked)
            return {};
    return FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch ? reinterpret_cast<const char*>(name)
                                                                           : "";
}

// Matches the pattern; true with the file and face index of the best face. With standIn, that gets the face's
// own family when it is not the family asked for (none asked for included).
bool matchFile(FcPattern* pattern, FaceSource& out, const std::string& family = {}, std::string* standIn = nullptr)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (found)
        out = FaceSource{reinterpret_cast<const char*>(file), nullptr, index};
    if (found && standIn)
        *standIn = StandInFamily(match, family);
    FcPatternDestroy(match);
    return found;
}

// A misspelt face, or none, draws all the same, in another: the author is told which, once for all the
// spellings fontconfig takes for one name.
void ReportStandIn(const std::string& family, const std::string& standIn)
{
    const std::string key = "font face\n" + FoldedFamily(family) + '\n' + standIn;
    const std::string drawn = "its texts are drawn in " + QuotedName(standIn);
    if (FoldedFamily(family).empty())
        ReportFailureOnce(key, "no font face was named (" + QuotedName(family) + ")",
                          drawn + ", the face fontconfig chooses when none is named");
    else
        ReportFailureOnce(key, "no font face " + QuotedName(family),
                          "it is neither installed nor among the game's font files ([Font] in setting.ini); " +
                              drawn + ", the face fontconfig puts in its place");
}

} // namespace

void WarmFontconfig()
{
    FcInit();
}

const char* LanguageOfCharset(int charset)
{
    switch (charset)
    {
    case 128:
        return "ja";
    case 134:
        return "zh-cn";
    case 136:
        return "zh-tw";
    case 129:
        return "ko";
    case 204:
        return "ru";
    case 161:
        return "el";
    default:
        return nullptr;
    }
}

CGlyphRasterizer::CGlyphRasterizer()
{
    FT_Init_FreeType(&library_);
    FcInit();
}

CGlyphRasterizer::~CGlyphRasterizer()
{
    if (library_)
        FT_Done_FreeType(library_);
}

int CGlyphRasterizer::addFontMemory(const uint8_t* data, size_t size)
{
    if (!library_)
        return -1;
    const int added = registry_.add(library_, data, size);
    return added > 0 ? added : -1;
}

bool CGlyphRasterizer::findInstalled(const std::string& family, int weight, bool italic, const char* language,
                                     FaceSource& out, std::string& standIn) const
{
    const std::string key = family + '\n' + std::to_string(weight) + (italic ? "i" : "r") + (language ? language : "");
    std::lock_guard guard(matchesLock_);
    if (auto found = matches_.find(key); found != matches_.end())
    {
        out = found->second.source;
        standIn = found->second.standIn;
        return true;
    }
    FcPattern* pattern = basePattern(weight, italic, language);
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!matchFile(pattern, out, family, &standIn))
        return false;
    matches_.emplace(key, InstalledMatch{out, standIn});
    return true;
}

bool CGlyphRasterizer::findFallback(uint32_t code, int weight, bool italic, const char* language,
                                    FaceSource& out) const
{
    FcPattern* pattern = basePattern(weight, italic, language);
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
    return matchFile(pattern, out);
}

IFontFace* CGlyphRasterizer::createFace(int size, int weight, int italic, int charset, const char* faceName)
{
    std::string family = faceName ? faceName : "";
    const bool vertical = !family.empty() && family[0] == '@';
    if (vertical)
        family.erase(0, 1);
    if (weight <= 0)
        weight = 400;
    const char* language = LanguageOfCharset(charset);
    FaceSource source;
    std::string standIn;
    FT_Face face = nullptr;
    if (library_ && (registry_.find(family, weight, italic != 0, source) ||
                     findInstalled(family, weight, italic != 0, language, source, standIn)))
        face = source.open(library_);
    // No name at all is the engine's own wish for the default face (its message box): nothing to tell.
    if (faceName && !standIn.empty())
        ReportStandIn(family, standIn);
    FaceStyle style{size, weight, italic != 0, vertical, language ? language : ""};
    return new CFontFace(this, face, style);
}

} // namespace Kavro
