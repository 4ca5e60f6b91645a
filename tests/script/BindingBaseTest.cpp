// The binding base classes: the saved block of a rendering binding in an SQFile named in its task,
// the blur it holds, priority and marks; the process class.

#include "ScriptHostFixture.h"

#include "core/CFile.h"
#include "core/CTask.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/SQNutObject.h"
#include "script/Squirrel/SQProcess.h"
#include "sprite/CEffectBlur.h"
#include "sprite/Squirrel/SQRenderer.h"
#include "support/FakeTaskObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace Orvane;
using namespace Orvane::Squirrel;
using namespace OrvaneTest;

namespace
{

// A rendering binding over no engine object, so the base class's saving, blur and mark logic runs
// without a renderer.
class TestBinding : public SQRenderer<void>
{
public:
    using SQRenderer::SQRenderer;
    void* getEngineObject() override { return nullptr; }
};

// Packs each value as four little-endian bytes, the layout the saved blocks are compared against;
// for example 16 becomes 10 00 00 00.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// SetUp pushes the task onto the application's task stack and gives it services before making the
// file and the binding, so both are built with a task present; TearDown deletes them before the
// task is released.
class BindingBase : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        task = new TestTask(log, "TEST");
        app->taskStack.push_back(task);
        task->setServices(app);
        file = new SQFile(app, "save");
        binding = new TestBinding(app, "sprite");
    }
    void TearDown() override
    {
        host.reset();
        delete binding;
        delete file;
        app->taskStack.clear();
        task->release();
        ScriptHostFixture::TearDown();
    }
    // Only meaningful while the SQFile has a file open, since it reads the position of that open
    // file.
    int64_t position() { return file->getOpenFile()->getFilePosition(); }

    CallLog log;
    CTask* task = nullptr;
    SQFile* file = nullptr;
    TestBinding* binding = nullptr;
};

// The leading integer puts the block at offset 4, so a 12-byte block ends at 16, and the block's
// first word records that absolute end; reading starts at seekStart(4) to skip the integer.
TEST_F(BindingBase, TheNullBlurBlockIsTwelveBytesAndReadsBack)
{
    ASSERT_EQ(file->open("block.bin", 1, 0), 0);
    ASSERT_EQ(file->writeInteger(7), 0);
    EXPECT_EQ(binding->serialize("save"), 1);
    EXPECT_EQ(position(), 16);
    ASSERT_EQ(file->open("block.bin", 0, 0), 0);
    EXPECT_EQ(dir.read("block.bin"), words({7, 16, 8, 0}));

    file->seekStart(4);
    EXPECT_EQ(binding->deserialize("save"), 1);
    EXPECT_EQ(position(), 16);
}

// The stored end is 20 but the second word is not one the binding accepts: deserialize fails yet
// still seeks to the stored end, so a reader can go on with the next block.
TEST_F(BindingBase, AWrongMarkerFailsAndLeavesTheFileAtTheStoredEnd)
{
    std::vector<uint8_t> bytes = words({20, 99, 0, 0xAAAAAAAA, 0xBBBBBBBB});
    writeFile("block.bin", bytes);
    ASSERT_EQ(file->open("block.bin", 0, 0), 0);
    EXPECT_EQ(binding->deserialize("save"), 0);
    EXPECT_EQ(position(), 20);
}

// The stored end lies 8 bytes past a 12-byte block; deserialize succeeds and skips the extra bytes
// rather than reading them.
TEST_F(BindingBase, ALongerBlockIsSkippedToItsEnd)
{
    writeFile("block.bin", words({20, 4, 0, 0xAAAAAAAA, 0xBBBBBBBB}));
    ASSERT_EQ(file->open("block.bin", 0, 0), 0);
    EXPECT_EQ(binding->deserialize("save"), 1);
    EXPECT_EQ(position(), 20);
}

// The failing cases are an unknown name, a task object that is not an SQFile, an SQFile never
// opened, and one whose open of a missing file returned -1.
TEST_F(BindingBase, TheFileObjectMustBeAnOpenSQFile)
{
    SQProcess process(app, "process");
    EXPECT_EQ(binding->serialize("missing"), 0);
    EXPECT_EQ(binding->serialize("process"), 0);
    EXPECT_EQ(binding->serialize("save"), 0); // not opened
    EXPECT_EQ(binding->deserialize("process"), 0);
    EXPECT_EQ(file->open("missing.bin", 0, 0), -1);
    EXPECT_EQ(binding->deserialize("save"), 0);
}

// setBlur returns 0 and changes the held blur's type; the header check uses the position after
// writing, so the first word again equals the stored end.
TEST_F(BindingBase, ABlurRecordIsSavedAndLoadedIntoTheBlurHeld)
{
    EXPECT_EQ(binding->setBlur(1, 3, 0.5f, 100, 0), 0);
    EXPECT_EQ(binding->getBlur()->getType(), 1u);
    ASSERT_EQ(file->open("blur.bin", 1, 0), 0);
    EXPECT_EQ(binding->serialize("save"), 1);
    const int64_t end = position();
    ASSERT_EQ(file->open("blur.bin", 0, 0), 0);
    const std::vector<uint8_t> bytes = dir.read("blur.bin");
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), words({uint32_t(end), 4, 1, 12}));

    TestBinding other(app, "other");
    EXPECT_EQ(other.deserialize("save"), 1);
    EXPECT_EQ(position(), end);
    // The record goes into the null blur the binding holds: its settings arrive, it stays inactive.
    EXPECT_EQ(other.getBlur()->getType(), 0u);
    EXPECT_EQ(other.getBlur()->isActive(), 0);
    EXPECT_EQ(other.getBlur()->getCount(), 3u);
    EXPECT_EQ(other.getBlur()->getInterval(), 100u);
    // An alpha set as 0.5 reads back as 500.
    EXPECT_EQ(other.getBlur()->getAlpha(), 500);
    EXPECT_EQ(other.getBlur()->getDrawOrder(), 0u);

    // Type 0 puts back the null blur.
    binding->setBlur(0, 0, 0.0f, 0, 0);
    EXPECT_EQ(binding->getBlur()->getType(), 0u);
}

// The zero word at offset 56 is replaced by 0x40000000, claiming more samples than the file holds;
// deserialize fails and leaves the position at the end of the file.
TEST_F(BindingBase, ABlurRecordClaimingMoreSamplesThanTheFileHoldsFails)
{
    binding->setBlur(1, 2, 0.5f, 100, 1);
    ASSERT_EQ(file->open("blur.bin", 1, 0), 0);
    ASSERT_EQ(binding->serialize("save"), 1);
    ASSERT_EQ(file->open("blur.bin", 0, 0), 0);
    std::vector<uint8_t> bytes = dir.read("blur.bin");
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + 52, bytes.begin() + 60), words({52, 0})); // empty history
    const std::vector<uint8_t> claim = words({0x40000000});
    std::copy(claim.begin(), claim.end(), bytes.begin() + 56);
    writeFile("bad.bin", bytes);
    ASSERT_EQ(file->open("bad.bin", 0, 0), 0);
    EXPECT_EQ(binding->deserialize("save"), 0);
    EXPECT_EQ(position(), int64_t(bytes.size()));
}

// The erase, hidable, lock and disused setters return the value they set; lock and disused land on
// the nut object; markFlag returns the flag before marking, 0, and leaves it at 1.
TEST_F(BindingBase, PriorityFlagsTimeScaleAndMarks)
{
    EXPECT_EQ(binding->getPriority(), 0);
    binding->setPriority(5);
    EXPECT_EQ(binding->getPriority(), 5);
    EXPECT_EQ(binding->setErase(1), 1);
    EXPECT_EQ(binding->getErase(), 1);
    EXPECT_EQ(binding->setHidable(2), 2);
    EXPECT_EQ(binding->getHidable(), 2);
    EXPECT_EQ(binding->getTimeScale(), 1.0f);
    binding->setTimeScale(0.25f);
    EXPECT_EQ(binding->getTimeScale(), 0.25f);
    EXPECT_EQ(binding->setLock(1), 1);
    EXPECT_EQ(binding->setDisused(2), 2);
    EXPECT_EQ(binding->getNutObject()->lock, 1);
    EXPECT_EQ(binding->getNutObject()->disused, 2);
    EXPECT_EQ(binding->getNutObject()->getName(), "sprite");
    EXPECT_EQ(binding->markFlag(), 0);
    EXPECT_EQ(binding->getFlag(), 1);

    // With the task stack empty a new binding gets the largest int32 priority and no surface; the
    // task is pushed back and given services again so TearDown finds it as SetUp left it.
    app->taskStack.clear();
    TestBinding loose(app, "loose");
    EXPECT_EQ(loose.getPriority(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(loose.getSurface(), nullptr);
    app->taskStack.push_back(task);
    task->setServices(app);
}

// Traced left to right: setPriority(3) yields 0 and getPriority 3; each later pair concatenates
// two results, so setErase(1) with getErase gives "11", and setLock(4) with getDisused's 0 gives
// "40".
TEST_F(BindingBase, DrawableClassesRegisterTheCommonMethods)
{
    startHost();
    SquirrelObject scriptClass = SqPlus::RegisterClassType<TestBinding>(host->getVM(), "TestBinding");
    RegisterRenderingMethods<TestBinding>(scriptClass);
    SquirrelObject instance;
    ASSERT_TRUE(SqPlus::CreateNativeClassInstance(host->getVM(), "TestBinding", binding));
    // The instance is taken from the top of the stack and then popped; the handle keeps its own
    // reference.
    instance.AttachToStackObject(host->getVM(), -1);
    sq_poptop(host->getVM());
    host->getRootTable().SetValue("B", instance);
    EXPECT_EQ(eval("B.setPriority(3) + \" \" + B.getPriority() + \" \" + B.setErase(1) + B.getErase()"
                   " + \" \" + B.setHidable(2) + B.getHidable() + \" \" + B.setLock(4) + B.getDisused()"),
              "0 3 11 22 40");
}

// The process stays a task object under its constructor name "first"; each create returns 0 and
// replaces the process name, ending at "third", which never becomes a task object name. serialize
// on a process returns null.
TEST_F(BindingBase, ProcessesAreFoundByTheirFirstName)
{
    startHost();
    ASSERT_EQ(runSnippet("::P <- SQProcess(\"first\"); print(P.create(\"second\") + \" \" + P.create(\"third\"))"), "");
    EXPECT_EQ(output, "0 0");
    auto* process = dynamic_cast<SQProcess*>(task->findTaskObject("first"));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->getProcessName(), "third");
    EXPECT_EQ(task->findTaskObject("third"), nullptr);
    EXPECT_EQ(eval("P.setLock(4) + \" \" + P.getLock() + \" \" + (P.serialize(\"x\") == null)"), "4 4 true");
    EXPECT_EQ(eval("SQProcess.create.call(SQFile(\"f\"), \"x\")"), "error: Invalid Instance Type");
}

} // namespace
