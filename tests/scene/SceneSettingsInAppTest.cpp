// The scene's settings inside the running application over the recording scene: what the game's scripts
// switch on, what the player's settings let the scene show, and what a soft reset leaves of either.
#include "ScriptedAppFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvaneTest;
using Strings = std::vector<std::string>;

namespace
{

const char* const MainScript = R"(
::app <- SQApp("app");
::scene <- SQScene("scene");
while (true) Suspend();
)";

class SceneSettingsInAppTest : public ScriptedAppTest
{
protected:
    // The player's choices in a settings screen, applied from the next frame.
    void applyPlayerSetting(const std::string& setter, int value)
    {
        ASSERT_EQ(run("::app." + setter + "(" + std::to_string(value) + "); ::app.applySystemConfig()"), "");
        frame(16);
    }
};

} // namespace

TEST_F(SceneSettingsInAppTest, AnEffectTheGameSwitchedOnShowsWhenThePlayerTurnsItsSettingOn)
{
    start(MainScript);
    frame(16);
    const struct
    {
        const char* sceneSwitch;
        const char* playerSetting;
    } effects[] = {
        {"setHDRBloomEnable", "setConfig_UseHDR"},
        {"setDOFEnable", "setConfig_UseDOF"},
        {"setToneMappingEnable", "setConfig_UseToneMapping"},
        {"setSoftFocusEnable", "setConfig_UseSoftFocus"},
    };
    for (const auto& effect : effects)
    {
        SCOPED_TRACE(effect.sceneSwitch);
        const std::string sent = std::string("scene.") + effect.sceneSwitch;
        applyPlayerSetting(effect.playerSetting, 0);
        ASSERT_EQ(run(std::string("::scene.") + effect.sceneSwitch + "(1)"), "");
        EXPECT_EQ(core->log.named(sent), Strings{sent + "(0)"}) << "the player's setting is off";
        core->log.clear();
        applyPlayerSetting(effect.playerSetting, 1);
        EXPECT_EQ(core->log.named(sent), Strings{sent + "(1)"});
        core->log.clear();
        applyPlayerSetting(effect.playerSetting, 0);
        EXPECT_EQ(core->log.named(sent), Strings{sent + "(0)"});
        core->log.clear();
    }
}

TEST_F(SceneSettingsInAppTest, ASoftResetPutsTheSceneAsItWasMadeAndKeepsThePlayersSettings)
{
    start(MainScript);
    frame(16);
    applyPlayerSetting("setConfig_UseHDR", 1);
    ASSERT_EQ(run("::scene.setHDRBloomEnable(1); ::scene.setLightColor(1.0, 0.1, 0.1, 0, 0); "
                  "SQDes(\"des\").reset()"),
              "");
    core->log.clear();
    frame(16);
    EXPECT_EQ(core->log.named("scene.resetSettings"), Strings{"scene.resetSettings()"});
    frame(16);
    EXPECT_EQ(eval("::app.getConfig_UseHDR()"), "1") << "the player's setting is lost";
    // The game started again has switched no effect on: the player's settings bring none back.
    core->log.clear();
    applyPlayerSetting("setConfig_UseHDR", 1);
    EXPECT_EQ(core->log.named("scene.setHDRBloomEnable"), Strings{});
}
