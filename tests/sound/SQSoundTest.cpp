/*
 * Checks the script bindings SQSound and SQSound3D over their inner sounds against the test
 * device's log. A binding starts with a placeholder inner sound and replaces it on each successful
 * open. When an open fails it falls back to a placeholder, so calls made after a failure reach
 * nothing. SQSound's create keeps the stream for the same name and reuses the handle for another
 * name, while load after create opens under a new handle; SQSound3D opens a new sound on every
 * create. Timers and time queries on a binding go to its inner sound.
 */
#include "SoundTestFixture.h"

#include "sound/Squirrel/SQSound.h"
#include "sound/Squirrel/SQSound3D.h"

using namespace Orvane;
using namespace Orvane::Squirrel;
using namespace OrvaneTest;

TEST_F(SoundTest, CreateKeepsTheSameStreamReopensAnotherNameAndLoadOpensAnew)
{
    auto* binding = own(new SQSound(t.app, "bgm"));
    // Before any open, the inner sound is the placeholder.
    EXPECT_NE(dynamic_cast<CNullSound*>(binding->getInner()), nullptr);
    EXPECT_EQ(binding->create("sound/a.ogg"), 0);
    binding->play();
    device->log.clear();

    // Same name: stopped, the stream kept.
    EXPECT_EQ(binding->create("sound/a.ogg"), 0);
    // Only the stop and its volume are sent; nothing is released or opened.
    EXPECT_EQ(device->actions(), (Calls{"stop(1, -1)", "setVolume(1, 1, -1)"}));
    EXPECT_EQ(binding->isPlaying(), 0);

    // Another name: the same handle opens the new file.
    device->log.clear();
    EXPECT_EQ(binding->create("sound/b.ogg"), 0);
    // After the stop, handle 1 is released and the new file opens under it, with pan, frequency
    // and volume resent.
    EXPECT_EQ(device->actions(), (Calls{"stop(1, -1)", "setVolume(1, 1, -1)", "releaseHandle(1)",
                                        "open(sound/b.ogg, 1, 1, 1, 1)", "setPan(1, 0, -1)",
                                        "setFrequency(1, 1, -1)", "setVolume(1, 1, -1)"}));
    EXPECT_EQ(binding->getInner()->getFileName(), "sound/b.ogg");

    // Load after create: the streamed sound goes, the file opens in memory under a new handle.
    device->log.clear();
    EXPECT_EQ(binding->load("sound/b.ogg"), 0);
    // Handle 1 is released before handle 2 is requested, and the file opens loaded: mode 0 with
    // ten instances.
    EXPECT_EQ(device->actions(), (Calls{"stop(1, -1)", "setVolume(1, 1, -1)", "releaseHandle(1)",
                                        "requestHandle(-4096, -1)", "releaseHandle(2)",
                                        "open(sound/b.ogg, 0, 2, 10, 1)", "setVolume(2, 1, -1)"}));
    // The binding steps its sound; the task does not hold it (the fixture took the binding out).
    EXPECT_TRUE(task->getTaskObjects().empty());
}

TEST_F(SoundTest, AFailedOpenGivesMinusOneAndAPlaceholder)
{
    auto* binding = own(new SQSound(t.app, "bgm"));
    device->missing.insert("sound/none.ogg");
    EXPECT_EQ(binding->create("sound/none.ogg"), -1);
    EXPECT_NE(dynamic_cast<CNullSound*>(binding->getInner()), nullptr);

    EXPECT_EQ(binding->create("sound/a.ogg"), 0);
    // A failed create after a good one drops the opened sound and replaces it with a placeholder.
    EXPECT_EQ(binding->create("sound/none.ogg"), -1);
    EXPECT_NE(dynamic_cast<CNullSound*>(binding->getInner()), nullptr);
    device->log.clear();
    binding->play();
    binding->setVolume(0.0f, 0, 0);
    binding->addSoundGroup("none", 1, 0.5f);
    EXPECT_EQ(binding->getVolume(), 0.0f);
    EXPECT_EQ(binding->update(), 0);
    // Play, volume and group calls on the placeholder send nothing, getVolume reads 0 and update
    // returns 0.
    EXPECT_TRUE(device->log.calls().empty());

    auto* positional = own(new SQSound3D(t.app, "engine"));
    EXPECT_EQ(positional->load("sound/none.ogg"), -1);
    // The positional binding falls back to the positional placeholder.
    EXPECT_NE(dynamic_cast<CNullSound3D*>(positional->getInner()), nullptr);
}

TEST_F(SoundTest, TheBindingStepsItsSoundAndAnswersRemainingTime)
{
    auto* binding = own(new SQSound(t.app, "bgm"));
    ASSERT_EQ(binding->load("sound/se.wav"), 0);
    device->duration = 3000;
    device->position = 1200;
    // The remaining time is the duration minus the position: 3000 - 1200 = 1800.
    EXPECT_EQ(binding->getRemainTime(), 1800);
    binding->setPan(1.0f, 40, 0);
    device->log.clear();
    frames(2);
    // The binding's own frames step the pan from 0 to 1 over 40 ms: 0.5, then 1.
    EXPECT_EQ(device->log.named("setPan"), (Calls{"setPan(1, 0.5, -1)", "setPan(1, 1, -1)"}));
    // A negative time from a script acts at once.
    device->log.clear();
    binding->setPan(-1.0f, -5, 0);
    EXPECT_EQ(device->log.named("setPan"), (Calls{"setPan(1, -1, -1)"}));
}

TEST_F(SoundTest, PositionalBindingsOpenANewSoundEveryTime)
{
    auto* binding = own(new SQSound3D(t.app, "engine"));
    EXPECT_EQ(binding->create("sound/engine.ogg"), 0);
    binding->play();
    device->log.clear();
    EXPECT_EQ(binding->create("sound/engine.ogg"), 0);
    // The second create releases handle 1 without a stop and opens streamed, with one instance,
    // under a new handle 2.
    EXPECT_EQ(device->actions(), (Calls{"releaseHandle(1)", "requestHandle(-4096, -1)", "releaseHandle(2)",
                                        "open3D(sound/engine.ogg, 1, 2, 1, 1)", "setVolume(2, 1, -1)"}));
    binding->move3D(1.0f, 2.0f, 3.0f, 0, 0);
    // move3D with no time goes to the new inner sound at once.
    EXPECT_EQ(binding->getInner()->getMove3D().z, 3.0f);
}

TEST_F(SoundTest, TheBindingsTimersSeekTheInnerSound)
{
    auto* binding = own(new SQSound(t.app, "bgm"));
    // The placeholder's timers stand at 0.
    binding->setTimer<SoundTimer::Volume>(50.0f);
    // The placeholder keeps no timers, so the seek is lost and the timer reads 0.
    EXPECT_EQ(binding->getTimer<SoundTimer::Volume>(), 0.0f);

    ASSERT_EQ(binding->load("sound/se.wav"), 0);
    binding->setPan(1.0f, 200, 0);
    binding->setFrequency(2.0f, 100, 0);
    binding->setTimer<SoundTimer::Pan>(100.0f);
    binding->setTimer<SoundTimer::Frequency>(500.0f);
    // The pan seek lands halfway through 200 ms, at 0.5; the frequency seek of 500 clamps to the
    // 100 ms duration and reaches 2.0.
    EXPECT_NEAR(binding->getPan(), 0.5f, 1e-5f);
    EXPECT_EQ(binding->getTimer<SoundTimer::Pan>(), 100.0f);
    EXPECT_EQ(binding->getFrequency(), 2.0f);
    EXPECT_EQ(binding->getTimer<SoundTimer::Frequency>(), 100.0f);
}
