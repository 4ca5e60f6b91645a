/*
 * Tests CObject's reference count and name. Release deletes the object only when the count reaches
 * zero, and getName reads back the constructed name or the last setName, including empty names and
 * self-assignment.
 */
#include "core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvane::CObject;

namespace
{

// Counts destructions so the tests can see when release deletes.
class Tracked : public CObject
{
public:
    explicit Tracked(int& deaths) : deaths(deaths) {}
    ~Tracked() override { ++deaths; }
    // Refers to a counter on the test's stack, so the count outlives the deleted object and can be
    // checked after the last release.
    int& deaths;
};

} // namespace

TEST(CObject, ReleaseDeletesAtZeroOnly)
{
    int deaths = 0;
    auto* object = new Tracked(deaths);
    // A new object starts at one reference, so the second release is the one that reaches zero and
    // deletes.
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deaths, 1);
}

TEST(CObject, NameStartsEmptyAndSelfAssignmentKeepsIt)
{
    CObject plain;
    EXPECT_EQ(plain.getName(), "");
    CObject named("sprite");
    named.setName(named.getName());
    EXPECT_EQ(named.getName(), "sprite");
    named.setName("text");
    EXPECT_EQ(named.getName(), "text");
}

TEST(CObject, NamesFollowEveryRenaming)
{
    struct Case
    {
        const char* made;
        std::vector<std::string> renamed;
        const char* expected;
    };
    // Each case applies its renamings in order and expects the last of them, or the constructed
    // name when there are none.
    const Case cases[] = {
        {"", {}, ""},
        {"", {"late"}, "late"},
        {"", {""}, ""},
        {"sprite", {""}, ""},
        {"sprite", {"", "again"}, "again"},
        {"", {"first", "second"}, "second"},
    };
    for (const Case& c : cases)
    {
        CObject object(c.made);
        for (const std::string& name : c.renamed)
            object.setName(name);
        EXPECT_EQ(object.getName(), c.expected) << "made as \"" << c.made << "\"";
    }
    // A name read before a renaming reads the new name, as long as the object had one.
    CObject named("a");
    const std::string& held = named.getName();
    named.setName("b");
    EXPECT_EQ(held, "b");
}
