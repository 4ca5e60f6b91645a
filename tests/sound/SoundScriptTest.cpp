// A game script plays looped music through the whole engine: script host, script class, sound
// object, sound manager and the library's sound device, mixed offline and measured.
#include "ScriptHostFixture.h"

#include "core/CSoundManager.h"
#include "core/CTask.h"
#include "sound/CSoundDevice.h"

#include "support/FakeTaskObjects.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <vector>

using namespace OrvaneTest;

namespace
{

constexpr int Rate = 44100;
constexpr int FrameMs = 20;
constexpr int FramesPerStep = Rate * FrameMs / 1000;

// Writes mono float samples as a sound file of the given SF_FORMAT_* kind.
void writeSound(const std::string& path, int format, const std::vector<float>& samples)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

std::vector<float> tone(int frames, int toneFrames)
{
    std::vector<float> samples(size_t(frames), 0.0f);
    for (int i = 0; i < toneFrames; ++i)
        samples[size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / Rate));
    return samples;
}

// One second: a 440 Hz tone at amplitude 0.5 for the first half, silence after it.
void writeToneThenSilenceOgg(const std::string& path)
{
    writeSound(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone(Rate, Rate / 2));
}

double rms(const std::vector<float>& stereo, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[i * 2]) * stereo[i * 2];
    return std::sqrt(sum / double(to - from));
}

class SoundScriptTest : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        core->milliTime = 1000;
        task = new TestTask(log, "MAIN");
        app->taskStack.push_back(task);
        task->setServices(app);
        device = new Kavro::CSoundDevice(core->fileSystem, Kavro::CSoundDevice::Output::Offline);
        app->soundDevice = device;
    }
    void TearDown() override
    {
        host.reset();
        app->taskStack.clear();
        task->release();
        ScriptHostFixture::TearDown();
    }

    // One frame of the game loop, then its 20 ms of sound mixed.
    void frame(std::vector<float>& mixed)
    {
        core->milliTime += FrameMs;
        app->frameSpeed = 2.0f;
        app->frameTimeCap = float(FrameMs);
        host->update();
        for (Orvane::CTaskObject* object : task->getTaskObjects())
            object->update();
        app->soundManager->update();
        const size_t at = mixed.size();
        mixed.resize(at + FramesPerStep * 2);
        device->renderOffline(mixed.data() + at, FramesPerStep);
    }

    CallLog log;
    TestTask* task = nullptr;
    Kavro::CSoundDevice* device = nullptr;
};

} // namespace

TEST_F(SoundScriptTest, MainScriptLoopsARegionOfLoadedMusic)
{
    ASSERT_TRUE(device->isReady());
    writeToneThenSilenceOgg(dir.file("sound/bgm.ogg"));
    writeFile("media/script/main.nut",
              "::bgm <- SQSound(\"bgm\");\n"
              "::opened <- ::bgm.load(\"sound/bgm.ogg\");\n"
              "::missing <- SQSound(\"none\").load(\"sound/none.ogg\");\n"
              "::bgm.setLoop(-1, 4410, 17640);\n"
              "::bgm.play();\n"
              "while (true) Suspend();\n");
    startHost();

    std::vector<float> mixed;
    for (int i = 0; i < 100; ++i)
        frame(mixed);
    EXPECT_EQ(eval("::opened"), "0");
    EXPECT_EQ(eval("::missing"), "-1");
    EXPECT_EQ(eval("::bgm.isPlaying()"), "1");

    // Two seconds: without the loop everything after half a second would be silent. Every 100 ms
    // holds the tone at its level (RMS of a 0.5 sine: 0.354), centred so each side carries it equally.
    const size_t window = Rate / 10;
    for (size_t from = 0; from + window <= mixed.size() / 2; from += window)
        EXPECT_NEAR(rms(mixed, from, from + window), 0.354 / std::sqrt(2.0), 0.03) << from;
    // The region repeats sample for sample: the second pass equals the first.
    const size_t start = 4410, length = 17640 - 4410;
    size_t differing = 0;
    for (size_t i = 0; i < length; ++i)
        if (std::fabs(mixed[(start + i) * 2] - mixed[(start + length + i) * 2]) > 1e-6f)
            ++differing;
    EXPECT_EQ(differing, 0u);
}

TEST_F(SoundScriptTest, ScriptMethodsReturnWhatTheScriptsExpect)
{
    writeToneThenSilenceOgg(dir.file("sound/bgm.ogg"));
    writeFile("media/script/main.nut", "while (true) Suspend();\n");
    startHost();
    std::vector<float> mixed;
    frame(mixed);
    ASSERT_EQ(runSnippet("::p <- SQSound3D(\"p\"); ::p.create(\"sound/bgm.ogg\"); ::p.move3D(1.0, 2.0, 3.0, 0, 0);"
                         "::s <- SQSound(\"s\"); ::s.create(\"sound/bgm.ogg\"); ::l <- SQSoundDevice(\"l\");"),
              "");
    EXPECT_EQ(eval("::p.isMoving()"), "0");
    EXPECT_EQ(eval("typeof ::p.getMove3D()"), "null");
    EXPECT_EQ(eval("SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4"), "1,2,3,0");
    EXPECT_EQ(eval("typeof ::s.addSoundGroup(\"none\", 1, 0.5)"), "null");
    EXPECT_EQ(eval("::s.getTotalTime()"), "1000");
    EXPECT_EQ(eval("::s.getRemainTime()"), "1000");
    EXPECT_EQ(eval("typeof ::l.moveListener(0.0, 0.0, 1.0, 100, 0)"), "null");
    // A float parameter refuses a script integer.
    EXPECT_NE(eval("::s.setVolume(1, 0, 0)").find("error"), std::string::npos);
    // Both sound classes carry the binding base's lock and disused flags.
    for (const char* binding : {"::s", "::p"})
    {
        SCOPED_TRACE(binding);
        const std::string b = binding;
        EXPECT_EQ(eval(b + ".getLock() + \",\" + " + b + ".getDisused()"), "0,0");
        ASSERT_EQ(runSnippet(b + ".setLock(1); " + b + ".setDisused(1);"), "");
        EXPECT_EQ(eval(b + ".getLock() + \",\" + " + b + ".getDisused()"), "1,1");
    }
}

// A voice file half copied (its first bytes only) plays what it holds and stops. A game told a length waits that
// long (an auto mode waits for the voice): the length must be what plays, streamed or loaded, whatever the format
// (an Ogg stream states no length once its end is lost, a FLAC file still declares its whole length at its start),
// and a whole file keeps its exact length. Made by libsndfile here and, when it is installed, by oggenc.
TEST_F(SoundScriptTest, ACutShortFileIsAsLongAsWhatPlays)
{
    ASSERT_TRUE(device->isReady());
    // A tone under a little noise: a file of several pages or frames, so that half of it holds whole ones.
    std::vector<float> samples = tone(3 * Rate, 3 * Rate);
    uint32_t noise = 1;
    for (float& sample : samples)
        sample += 0.1f * (float((noise = noise * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f);
    writeSound(dir.file("sound/libsndfile.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, samples);
    writeSound(dir.file("sound/libsndfile.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, samples);
    std::vector<std::string> files = {"libsndfile.ogg", "libsndfile.flac"};
    if (std::system("command -v oggenc > /dev/null") == 0)
    {
        writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
        const std::string command = "oggenc -Q -q 3 -o '" + dir.file("sound/oggenc.ogg") + "' '" +
                                    dir.file("tone.wav") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        files.push_back("oggenc.ogg");
    }
    else
        ADD_FAILURE() << "oggenc is not installed (tools/install-packages.sh installs vorbis-tools)";
    for (const std::string& file : files)
    {
        std::ifstream in(dir.file("sound/" + file), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(bytes.size(), 4000u);
        writeFile("sound/cut-" + file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    writeFile("media/script/main.nut", "while (true) Suspend();\n");
    startHost();
    std::vector<float> mixed;
    frame(mixed);

    for (const std::string& whole : files)
        for (const std::string& file : {whole, "cut-" + whole})
        {
            std::vector<int> lengths;
            for (const char* open : {"create", "load"})
            {
                SCOPED_TRACE("sound/" + file + " " + open);
                ASSERT_EQ(runSnippet(std::string("::s <- SQSound(\"s\"); ::opened <- ::s.") + open + "(\"sound/" +
                                     file + "\");"),
                          "");
                ASSERT_EQ(eval("::opened"), "0");
                const int told = std::atoi(eval("::s.getDurationTime()").c_str());
                EXPECT_EQ(eval("::s.getTotalTime()"), std::to_string(told));
                EXPECT_EQ(eval("::s.getRemainTime()"), std::to_string(told));
                if (file == whole)
                    EXPECT_EQ(told, 3000);
                else
                    EXPECT_LT(told, 2500);
                // Played to its end on the game's frames.
                ASSERT_EQ(runSnippet("::s.play();"), "");
                int played = 0;
                for (; played < 4000 && eval("::s.isPlaying()") == "1"; played += FrameMs)
                    frame(mixed);
                EXPECT_NEAR(played, told, FrameMs);
                ASSERT_EQ(runSnippet("::s = null;"), "");
                lengths.push_back(told);
            }
            // One file, one length, whichever way it is opened.
            EXPECT_EQ(lengths.front(), lengths.back()) << file;
        }
}

namespace
{

// The left and right RMS of the last `frames` game frames mixed.
std::pair<double, double> heard(const std::vector<float>& mixed, int frames)
{
    const size_t end = mixed.size() / 2;
    const size_t from = end - size_t(frames) * FramesPerStep;
    double left = 0.0, right = 0.0;
    for (size_t i = from; i < end; ++i)
    {
        left += double(mixed[i * 2]) * mixed[i * 2];
        right += double(mixed[i * 2 + 1]) * mixed[i * 2 + 1];
    }
    return {std::sqrt(left / double(end - from)), std::sqrt(right / double(end - from))};
}

class SoundGuideTest : public SoundScriptTest
{
protected:
    // A second of a 440 Hz tone at 0.5, loaded as "::s", and the host running.
    void SetUp() override
    {
        SoundScriptTest::SetUp();
        ASSERT_TRUE(device->isReady());
        writeSound(dir.file("sound/tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, tone(Rate, Rate));
        writeFile("media/script/main.nut", "while (true) Suspend();\n");
        startHost();
        frame(mixed);
        ASSERT_EQ(runSnippet("::s <- SQSound(\"s\"); ::s.load(\"sound/tone.wav\");"), "");
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame(mixed);
    }

    std::vector<float> mixed;
};

// A mono 0.5 sine at the centre (0.707 a side) has an RMS of 0.25 a side at full gain.
constexpr double FullSide = 0.25;

} // namespace

// getVolume and getPan answer what was set; what is heard is the volume times its type's and its groups' volumes,
// at most 1, and the pan clamped to -1..1. A volume above 1 partly undoes the player's settings.
TEST_F(SoundGuideTest, TheVolumeIsAFactorCappedAtFullAndThePanIsClamped)
{
    const struct
    {
        const char* volume;
        const char* typeAndGroup;
        const char* pan;
        double left, right; // gains heard, as shares of full
    } cases[] = {
        {"1.0", "0.5", "0.0", 0.25, 0.25},  {"1.5", "0.5", "0.0", 0.375, 0.375}, {"8.0", "0.5", "0.0", 1.0, 1.0},
        {"4.0", "1.0", "0.0", 1.0, 1.0},    {"1.0", "1.0", "5.0", 0.0, 1.414},   {"1.0", "1.0", "-7.0", 1.414, 0.0},
    };
    ASSERT_EQ(runSnippet("local app = SQApp(\"app\"); app.defineSoundGroup(\"g\");"
                         "::s.setType(1); ::s.addSoundGroup(\"g\", 1, 1.0); ::s.setLoop(-1, 0, 0); ::s.play();"),
              "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", type and group " << c.typeAndGroup << ", pan "
                                        << c.pan);
        ASSERT_EQ(runSnippet(std::string("local app = SQApp(\"app\"); app.setSoundTypeVolume(1, ") + c.typeAndGroup +
                             ", 0.0, 0); app.setSoundGroupVolume(\"g\", " + c.typeAndGroup + ", 0.0, 0); ::s.setVolume(" +
                             c.volume + ", 0, 0); ::s.setPan(" + c.pan + ", 0, 0);"),
                  "");
        // A pan change reaches the buffers filled after it, a quarter of a second on.
        frames(20);
        EXPECT_EQ(std::stod(eval("::s.getVolume()")), std::stod(c.volume));
        EXPECT_EQ(std::stod(eval("::s.getPan()")), std::stod(c.pan));
        const auto [left, right] = heard(mixed, 5);
        EXPECT_NEAR(left, FullSide * c.left, 0.004);
        EXPECT_NEAR(right, FullSide * c.right, 0.004);
    }
}

// Only a volume of exactly 0 stops the sound; below 0 it is silent and goes on playing.
TEST_F(SoundGuideTest, OnlyAVolumeOfExactlyZeroStopsTheSound)
{
    ASSERT_EQ(runSnippet("::s.setLoop(-1, 0, 0); ::s.play(); ::s.setVolume(-0.5, 0, 0);"), "");
    frames(5);
    EXPECT_EQ(eval("::s.isPlaying()"), "1");
    EXPECT_EQ(heard(mixed, 4).first, 0.0);
    // A fade that passes 0 on its way below it does not stop it either.
    ASSERT_EQ(runSnippet("::s.setVolume(1.0, 0, 0); ::s.setVolume(-1.0, 100, 0);"), "");
    frames(10);
    EXPECT_EQ(eval("::s.isPlaying()"), "1");
    EXPECT_EQ(heard(mixed, 4).first, 0.0);
    ASSERT_EQ(runSnippet("::s.setVolume(0.0, 0, 0);"), "");
    EXPECT_EQ(eval("::s.isPlaying()"), "0");
}

// An ended sound is back at its start: getRemainTime answers its whole length again, and isPlaying says it ended.
TEST_F(SoundGuideTest, AnEndedSoundIsBackAtItsStart)
{
    ASSERT_EQ(runSnippet("::streamed <- SQSound(\"streamed\"); ::streamed.create(\"sound/tone.wav\");"), "");
    for (const char* sound : {"::s", "::streamed"})
    {
        SCOPED_TRACE(sound);
        const std::string s = sound;
        ASSERT_EQ(runSnippet(s + ".play();"), "");
        frames(10);
        EXPECT_NEAR(std::stoi(eval(s + ".getRemainTime()")), 800, FrameMs);
        int played = 0;
        for (; played < 2000 && eval(s + ".isPlaying()") == "1"; played += FrameMs)
            frame(mixed);
        EXPECT_NEAR(played, 800, FrameMs);
        EXPECT_EQ(eval(s + ".getRemainTime()"), "1000");
    }
}

// A sound plays as long as its script object lives: effects made and let go in a loop are not heard; kept, they are.
// A failed load lets go of the sound the object held.
TEST_F(SoundGuideTest, ASoundLetGoOrReplacedByAFailedLoadIsSilent)
{
    ASSERT_EQ(runSnippet("::fire <- function(keep) { local hit = SQSound(\"hit\"); hit.load(\"sound/tone.wav\");"
                         " hit.play(); keep.append(hit); }\n"
                         "for (local i = 0; i < 20; ++i) ::fire([]);"),
              "");
    frames(5);
    EXPECT_EQ(heard(mixed, 4).first, 0.0);
    ASSERT_EQ(runSnippet("::kept <- []; for (local i = 0; i < 2; ++i) ::fire(::kept);"), "");
    frames(5);
    EXPECT_NEAR(heard(mixed, 4).first, 2 * FullSide, 0.004);
    ASSERT_EQ(runSnippet("::kept = null;"), "");

    ASSERT_EQ(runSnippet("::s.play(); ::failed <- ::s.load(\"sound/none.wav\"); ::s.play();"), "");
    frames(5);
    EXPECT_EQ(eval("::failed"), "-1");
    EXPECT_EQ(eval("::s.getDurationTime()"), "0");
    EXPECT_EQ(eval("::s.isPlaying()"), "0");
    EXPECT_EQ(heard(mixed, 4).first, 0.0);
}

namespace
{

// Where sounds start in the left channel of the mix from a silent point on: the first sample above a twentieth of
// their level after 5 ms of silence.
std::vector<size_t> onsets(const std::vector<float>& mixed, size_t from, float level)
{
    std::vector<size_t> found;
    size_t quiet = size_t(Rate / 200);
    for (size_t i = from; i < mixed.size() / 2; ++i)
    {
        const bool silent = std::fabs(mixed[i * 2]) < level / 20;
        if (!silent && quiet >= size_t(Rate / 200))
            found.push_back(i);
        quiet = silent ? quiet + 1 : 0;
    }
    return found;
}

} // namespace

// A particle effect's sounds, at a birth, a death or a touch, per particle or once for the effect, are heard each
// time, whole and at their level from their first sample, as a sound played by SQSound is: a click of 10 ms, shorter
// than a frame, among them.
TEST_F(SoundScriptTest, EveryParticleSoundIsHeardWholeFromItsFirstSample)
{
    ASSERT_TRUE(device->isReady());
    app->renderDevice = core->getRenderDevice();
    app->sceneManager = app->renderDevice->getSceneManager();
    app->sceneManager->addRef();
    // 10 ms of a 1 kHz sine at 0.5: 0.354 a side at the centre.
    std::vector<float> click(size_t(Rate / 100));
    for (size_t i = 0; i < click.size(); ++i)
        click[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / Rate));
    writeSound(dir.file("sound/click.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, click);
    const float level = 0.5f * float(M_SQRT1_2);
    writeFile("media/script/main.nut",
              "// Three dots born 200 ms apart, each living 100 ms, with the table's sound and move.\n"
              "function dots(sound, move) {\n"
              "    local e = SQParticle(\"e\");\n"
              "    e.createFromTable({ is_use_particle = 1, texture_count = 1, texture_use_count = 1,\n"
              "        texture_filename_list = [\"image/dot.png\"],\n"
              "        occur = { particle_num = { num = 3 }, use_particle_age = 1, particle_age = { time = 100 },\n"
              "                  patturn = 0, count = 1, use_delay = 1, delay = { time = 200, order = 0 } },\n"
              "        location = { use_bounding_point = 1 }, sound = sound, move = move }, 0);\n"
              "    e.begin();\n"
              "    return e;\n"
              "}\n"
              "function falling(action) {\n"
              "    return { velocity = { x = { value = 0.0 }, y = { value = -30.0 }, z = { value = 0.0 } },\n"
              "             use_earth = 1, earth = { height = -20.0, restitution = 1.0, touch_action = action,\n"
              "                       touch_sound_filename = \"sound/click.wav\" } };\n"
              "}\n"
              "while (true) Suspend();\n");
    startHost();
    std::vector<float> mixed;
    frame(mixed);

    const struct
    {
        const char* what;
        const char* sound;
        const char* move;
        size_t heard;
    } cases[] = {
        {"each birth", "{ same_time_play = { filename = \"sound/click.wav\", play_per_particle = 1 } }", "{}", 3},
        {"each death", "{ lost_time_play = { filename = \"sound/click.wav\", play_per_particle = 1 } }", "{}", 3},
        {"the effect's start", "{ same_time_play = { filename = \"sound/click.wav\" } }", "{}", 1},
        {"the effect's end", "{ lost_time_play = { filename = \"sound/click.wav\" } }", "{}", 1},
        {"each touch that ends a dot", "{}", "falling(0)", 3},
        {"each bounce", "{}", "falling(1)", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t from = mixed.size() / 2;
        ASSERT_EQ(runSnippet(std::string("::e <- dots(") + c.sound + ", " + c.move + ");"), "");
        for (int i = 0; i < 60; ++i)
            frame(mixed);
        ASSERT_EQ(runSnippet("::e = null;"), "");
        const std::vector<size_t> starts = onsets(mixed, from, level);
        EXPECT_EQ(starts.size(), c.heard);
        // The sine's first peak, a quarter of a millisecond in, is the click's full level.
        for (size_t start : starts)
        {
            float peak = 0.0f;
            for (size_t i = start; i < start + size_t(Rate / 2000) + 2; ++i)
                peak = std::max(peak, std::fabs(mixed[i * 2]));
            EXPECT_NEAR(peak, level, 0.02f) << "at " << (start - from) * 1000 / Rate << " ms";
        }
    }
}
