/*
 * Checks how the application's services reach tasks and the objects made in them. The first test
 * registers a task, then makes an object while that task is on the task stack; the object picks up
 * both that task and the application. The second test swaps the application's render device for a
 * recording one. It then makes a font, a sprite and a text, and reads both call logs to see which
 * device each one used.
 */
#include "core/Services.h"
#include "sprite/CSprite.h"
#include "text/CBitmapFont.h"
#include "text/CText.h"

#include "support/BitmapFontWriter.h"
#include "support/FakeTaskObjects.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;

namespace
{

TEST(Services, ATaskTheApplicationRegistersIsLentItsRecordAndItsObjectsTakeIt)
{
    TaskTestApp t;
    CallLog log;
    auto* task = new TestTask(log, "T");
    // Registering the task hands it the application, which is what getServices answers next.
    t.app->registerTask(task);
    EXPECT_EQ(task->getServices(), t.app);
    t.app->taskStack.push_back(task);
    // The object is made while the task sits on the stack, so it finds the task and the
    // application's services through that task.
    auto* object = new RecordingDrawable(t.app, log, "object");
    EXPECT_EQ(object->getTask(), task);
    EXPECT_EQ(object->getServices(), t.app);
    object->release();
    // The stack is emptied before the task is released.
    t.app->taskStack.clear();
    task->release();
}

// Fonts, sprites and texts made after the application swapped its render device all use the new one; the
// old device (the core's own) is asked for nothing.
TEST(Services, WhatIsMadeAfterADeviceSwapUsesTheNewDevice)
{
    TaskTestApp t;
    CallLog taskLog;
    TestTask* task = t.push(new TestTask(taskLog, "T"));
    CallLog swappedLog;
    // The core's device is released and replaced, so the core's own log keeps only calls made on
    // the old device.
    t.app->renderDevice->release();
    t.app->renderDevice = new RecordingRenderDevice(swappedLog);
    TempDirectory dir;
    WriteBitmapFont(dir.path(), "main", {{'a', 8, 8, 0, 0, 0}}, {});
    auto* surfaceTexture = new FakeTexture("suf://surface", 64, 32);
    auto* surface = new FakeRenderTarget(t.app, taskLog, "surface", surfaceTexture);

    const struct
    {
        const char* what;
        std::function<void()> make;
        std::string call;
    } cases[] = {
        {"font",
         [&] {
             CBitmapFont font(t.app, 0);
             font.load("main", dir.path().string());
         },
         "loadTexture"},
        {"sprite",
         [&] {
             if (CSprite* sprite = task->createSprite("cg/a.png", {0.0f, 0.0f}, -1, 0, 0, 0))
                 sprite->release();
         },
         "loadTexture"},
        {"text",
         [&] {
             const int32_t size[2] = {64, 32};
             auto* text = new CText(t.app, "text", size);
             text->setSurface(surface);
             text->setShadow(1, 2, 1.0f, 1.0f);
             text->release();
         },
         "getSharedRenderTexture"},
    };
    for (const auto& c : cases)
    {
        // Both logs start empty for each case, so a call found in a log comes from that case's
        // make.
        t.core->log.clear();
        swappedLog.clear();
        c.make();
        // The named call has to show up on the swapped device and never on the core's device.
        EXPECT_FALSE(swappedLog.named(c.call).empty()) << c.what;
        EXPECT_TRUE(t.core->log.named(c.call).empty()) << c.what;
    }
    surface->release();
    surfaceTexture->release();
}

} // namespace
