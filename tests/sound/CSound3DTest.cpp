/*
 * Drives positional sounds and the listener through the sound test fixture and compares the test
 * device's logged calls with what each operation must send. Positional sounds open through open3D
 * with the same handle request and release as plain sounds. Their per-frame steps send only their
 * own volume, while play applies the type volume. Eased moves, volumes and listener changes are
 * stepped by frames() and checked value by value, and the positional placeholder is checked to
 * send nothing.
 */
#include "SoundTestFixture.h"

#include "core/CSoundTypeVolume.h"
#include "sound/Squirrel/SQSoundDevice.h"

using namespace Orvane;
using namespace OrvaneTest;

TEST_F(SoundTest, PositionalSoundsOpenThroughOpen3DWithTheirOwnVolumeOnly)
{
    // Type 4 is set to 0.5 before anything plays, so comparing the stepped volumes with the volume
    // at play shows which path applies the type.
    t.app->soundManager->getTypeVolume(4)->volume.set(0.5f, 0.5f, 0, 0);
    CSound3D* sound = createSound3D("sound/engine.ogg");
    CSound3D* loaded = own(task->loadSound3D("sound/step.wav"));
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(loaded, nullptr);
    // The streamed sound opens as mode 1 with one instance under handle 1; the loaded one opens as
    // mode 0 with ten instances under handle 2.
    EXPECT_EQ(device->log.calls(), (Calls{"requestHandle(-4096, -1)", "releaseHandle(1)",
                                          "open3D(sound/engine.ogg, 1, 1, 1, 1)", "setVolume(1, 1, -1)",
                                          "requestHandle(-4096, -1)", "releaseHandle(2)",
                                          "open3D(sound/step.wav, 0, 2, 10, 1)", "setVolume(2, 1, -1)"}));
    sound->setType(4);
    sound->setVolume(0.8f, 40, 0);
    device->log.clear();
    frames(3);
    // Eased from 1 to 0.8 over 40 ms: 0.9 halfway, then 0.8, with no factor of 0.5 from type 4.
    EXPECT_EQ(device->actions(), (Calls{"setVolume(1, 0.9, -1)", "setVolume(1, 0.8, -1)"}));
    // The shared operations still apply the type.
    device->log.clear();
    sound->play();
    // play applies the type: 0.8 × 0.5 = 0.4.
    EXPECT_EQ(lastVolume(1), 0.4f);
}

TEST_F(SoundTest, MoveWithoutTimeSendsAtOnceAndAMoveEasesFrameByFrame)
{
    CSound3D* sound = createSound3D("sound/engine.ogg");
    device->log.clear();
    sound->move3D(1.0f, 2.0f, 3.0f, 0, 0);
    // A time of 0 sends the position at once and leaves nothing moving.
    EXPECT_EQ(device->actions(), (Calls{"setPosition3D(1, 1, 2, 3)"}));
    EXPECT_EQ(sound->isMoving(), 0);

    device->log.clear();
    sound->move3D(3.0f, 2.0f, 1.0f, 40, 99);
    EXPECT_EQ(sound->isMoving(), 1);
    frames(3);
    // The linear halfway point (2, 2, 2) comes first, then the target (3, 2, 1); isMoving clears
    // on arrival and getMove3D keeps the target.
    EXPECT_EQ(device->actions(), (Calls{"setPosition3D(1, 2, 2, 2)", "setPosition3D(1, 3, 2, 1)"}));
    EXPECT_EQ(sound->isMoving(), 0);
    EXPECT_EQ(sound->getMove3D().x, 3.0f);
}

TEST_F(SoundTest, PanOnAPositionalSoundSendsNothing)
{
    CSound3D* sound = createSound3D("sound/engine.ogg");
    device->log.clear();
    sound->setPan(1.0f, 40, 0);
    frames(3);
    EXPECT_EQ(sound->getPan(), 1.0f);
    // The pan is stored and eased (getPan reads 1.0), but no setPan reaches the device; getPulse
    // is 0 because the sound never played.
    EXPECT_TRUE(device->actions().empty());
    EXPECT_EQ(sound->getPulse(), 0.0f);
}

TEST_F(SoundTest, APositionalFadeToZeroStopsWhenItEnds)
{
    CSound3D* sound = createSound3D("sound/engine.ogg");
    sound->play();
    device->log.clear();
    sound->setVolume(0.0f, 40, 0);
    frames(3);
    // Eased from 1 to 0 over 40 ms: 0.5, then 0, and reaching exactly 0 adds a stop.
    EXPECT_EQ(device->actions(), (Calls{"setVolume(1, 0.5, -1)", "setVolume(1, 0, -1)", "stop(1, -1)"}));
}

TEST_F(SoundTest, APositionalPlaceholderDoesNothing)
{
    {
        // Scoped so its destructor runs before the log check, which then covers construction,
        // every call and destruction.
        CNullSound3D placeholder(t.app);
        EXPECT_EQ(placeholder.create(1, 1.0f, "sound/engine.ogg"), -1);
        placeholder.move3D(1.0f, 2.0f, 3.0f, 0, 0);
        placeholder.play();
        EXPECT_EQ(placeholder.isMoving(), 0);
        EXPECT_EQ(placeholder.getMove3D().y, 0.0f);
        EXPECT_EQ(placeholder.update(), 0);
    }
    EXPECT_TRUE(device->log.calls().empty());
}

TEST_F(SoundTest, TheListenerSendsRotationThenPositionWhileEitherEases)
{
    auto* listener = own(new Squirrel::SQSoundDevice(t.app, "listener"));
    listener->moveListener(0.0f, 0.0f, 5.0f, 0, 0);
    listener->rotateListener(0.0f, 90.0f, 0.0f, 0, 0);
    // With no time, both calls send at once, each sending only its own value.
    EXPECT_EQ(device->log.calls(), (Calls{"setListenerPosition(0, 0, 5)", "setListenerRotation(0, 90, 0)"}));

    device->log.clear();
    listener->moveListener(0.0f, 0.0f, 15.0f, 40, 0);
    frames(3);
    // While either eases, each frame sends rotation then position: the position goes from 5 to 15
    // over 40 ms, so 10 then 15, and the unchanged rotation is resent.
    EXPECT_EQ(device->log.calls(), (Calls{"setListenerRotation(0, 90, 0)", "setListenerPosition(0, 0, 10)",
                                          "setListenerRotation(0, 90, 0)", "setListenerPosition(0, 0, 15)"}));

    device->log.clear();
    listener->rotateListener(0.0f, 180.0f, 0.0f, 20, 0);
    frames(2);
    // A 20 ms rotation finishes in one step, and that step still sends the position.
    EXPECT_EQ(device->log.calls(), (Calls{"setListenerRotation(0, 180, 0)", "setListenerPosition(0, 0, 15)"}));
}
