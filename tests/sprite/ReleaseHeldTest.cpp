/*
 * Tests replaceHeld and releaseHeld on a minimal type that counts references. Each Counted starts
 * with one reference, as if its maker held it, and lowest shows whether the count ever fell below
 * what the test expects.
 */
#include "sprite/ReleaseHeld.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Counts references and remembers the lowest count it fell to, which shows a moment unheld.
struct Counted
{
    int refs = 1;
    int lowest = 1;
    void addRef() { ++refs; }
    // lowest keeps the smallest count seen after any release.
    void release()
    {
        --refs;
        lowest = std::min(lowest, refs);
    }
};

TEST(ReleaseHeldTest, ReplaceHoldsTheNewAndReleasesTheOld)
{
    Counted a, b;
    Counted* field = nullptr;

    Orvane::replaceHeld(field, &a);
    EXPECT_EQ(field, &a);
    EXPECT_EQ(a.refs, 2);

    Orvane::replaceHeld(field, &b);
    EXPECT_EQ(field, &b);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);

    Orvane::replaceHeld(field, static_cast<Counted*>(nullptr));
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(b.refs, 1);
}

TEST(ReleaseHeldTest, ReplacingWithTheHeldObjectNeverLetsItGo)
{
    Counted a;
    Counted* field = nullptr;
    Orvane::replaceHeld(field, &a);
    // Resetting lowest to 2 here means any release before the add would show as 1.
    a.lowest = a.refs;

    Orvane::replaceHeld(field, &a);
    EXPECT_EQ(field, &a);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(a.lowest, 2);
}

TEST(ReleaseHeldTest, ReleaseClearsTheFieldAndToleratesNull)
{
    Counted a;
    Counted* field = &a;
    Orvane::releaseHeld(field);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(a.refs, 0);
    // A second release on the now-null field must leave the count at 0.
    Orvane::releaseHeld(field);
    EXPECT_EQ(a.refs, 0);
}

} // namespace
