// The modules the core opens on first use: found, their entries resolved, and their third-party libraries
// loaded by them rather than with the program.
#include "core/ModuleLoader.h"
#include "font/FontModule.h"
#include "movie/ITheoraStream.h"
#include "physics/PhysicsModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <link.h>
#include <string>
#include <vector>

namespace
{

// The file names of the objects in the process, in the order they were loaded.
std::vector<std::string> loadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            static_cast<std::vector<std::string>*>(out)->push_back(path.substr(path.rfind('/') + 1));
            return 0;
        },
        &names);
    return names;
}

// Position of the first object whose name starts with prefix; -1 when none is loaded.
long loadedAt(const std::vector<std::string>& objects, const std::string& prefix)
{
    const auto found = std::find_if(objects.begin(), objects.end(),
                                    [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
    return found == objects.end() ? -1 : long(found - objects.begin());
}

} // namespace

TEST(ModuleLoader, EachModuleHasItsEntryAndNothingElse)
{
    EXPECT_NE(Kavro::FindModuleFunction("physics", Kavro::physics::CreateWorldEntryName), nullptr);
    EXPECT_NE(Kavro::FindModuleFunction("movie", Kavro::NewTheoraStreamEntryName), nullptr);
    EXPECT_NE(Kavro::FindModuleFunction("font", Kavro::GetGlyphRasterizerEntryName), nullptr);
    EXPECT_NE(Kavro::FindModuleFunction("font", Kavro::WarmFontconfigEntryName), nullptr);
    // Only the entries are exported.
    EXPECT_EQ(Kavro::FindModuleFunction("physics", "_ZN5Kavro7physics11createWorldEv"), nullptr);
    EXPECT_EQ(Kavro::FindModuleFunction("movie", Kavro::physics::CreateWorldEntryName), nullptr);
    EXPECT_EQ(Kavro::FindModuleFunction("font", "_ZN5Kavro14WarmFontconfigEv"), nullptr);
}

TEST(ModuleLoader, AMissingModuleGivesNothingEveryTime)
{
    EXPECT_EQ(Kavro::FindModuleFunction("no-such-part", "Entry"), nullptr);
    EXPECT_EQ(Kavro::FindModuleFunction("no-such-part", "Entry"), nullptr);
}

TEST(ModuleLoader, ThirdPartyLibrariesComeWithTheirModuleNotWithTheProgram)
{
    // The font module first: the movie module's libraries bring FreeType and fontconfig along too.
    ASSERT_NE(Kavro::FindModuleFunction("font", Kavro::GetGlyphRasterizerEntryName), nullptr);
    ASSERT_NE(Kavro::FindModuleFunction("physics", Kavro::physics::CreateWorldEntryName), nullptr);
    ASSERT_NE(Kavro::FindModuleFunction("movie", Kavro::NewTheoraStreamEntryName), nullptr);
    const std::vector<std::string> objects = loadedObjects();
    const struct
    {
        const char* module;
        const char* library;
    } cases[] = {{"kavro-physics.so", "libBulletDynamics.so"},
                 {"kavro-physics.so", "libBulletCollision.so"},
                 {"kavro-movie.so", "libtheoradec.so"},
                 {"kavro-font.so", "libfreetype.so"},
                 {"kavro-font.so", "libharfbuzz.so"},
                 {"kavro-font.so", "libfontconfig.so"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.library);
        const long module = loadedAt(objects, c.module);
        ASSERT_GE(module, 0);
        EXPECT_GT(loadedAt(objects, c.library), module);
    }
}

TEST(ModuleLoader, TheMovieModuleMakesDecodersThatRefuseWhatIsNotTheora)
{
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'n', 'o', 't'});
    std::unique_ptr<Kavro::ITheoraStream> stream = Kavro::NewTheoraStream(bytes, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->open());
    EXPECT_EQ(stream->refusal(), "");
}
