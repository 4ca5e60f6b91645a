#pragma once

#include "font/CFontRegistry.h"

#include <kavro/IGlyphRasterizer.h>
#include <kavro/RefCounted.h>

#include <map>
#include <mutex>
#include <string>

namespace Kavro
{

// Finds faces among the registered font files first, then through fontconfig.
class CGlyphRasterizer : public RefCounted<IGlyphRasterizer>
{
public:
    CGlyphRasterizer();
    ~CGlyphRasterizer() override;

    IFontFace* createFace(int size, int weight, int italic, int charset, const char* faceName) override;
    int addFontMemory(const uint8_t* data, size_t size) override;

    FT_Library library() const { return library_; }
    // The installed face that has the character, preferring the language; false when there is none.
    bool findFallback(uint32_t code, int weight, bool italic, const char* language, FaceSource& out) const;

private:
    // The best installed face for the family (fontconfig always answers one); false without fontconfig.
    // standIn is that face's family when it is not the one asked for (or none was), else empty.
    bool findInstalled(const std::string& family, int weight, bool italic, const char* language,
                       FaceSource& out, std::string& standIn) const;

    struct InstalledMatch
    {
        FaceSource source;
        std::string standIn;
    };

    FT_Library library_ = nullptr;
    CFontRegistry registry_;
    // fontconfig's answers by family, weight, slant and language: matching costs more than the rest of
    // making a face, and a game asks for the same few faces (each font twice, upright and italic) again.
    mutable std::mutex matchesLock_;
    mutable std::map<std::string, InstalledMatch> matches_;
};

// Loads fontconfig's configuration and caches (several milliseconds), which the first face found needs;
// safe on any thread, so start-up can do it while something else waits.
void WarmFontconfig();

// Language tag fontconfig and HarfBuzz take for a character-set value; null for none.
const char* LanguageOfCharset(int charset);

} // namespace Kavro
