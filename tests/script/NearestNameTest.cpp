// The name a misspelt one most likely meant: ordinary slips find it, and a name of any length costs no more
// to answer than a short slip does.
#include "script/NearestName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvane::NearestName;

namespace
{

// Methods of an engine class, as a report would search them.
const std::vector<std::string> methods = {
    "create",   "createColor", "createFromTable", "move",     "setPos",     "getPos",    "link",
    "unlink",   "setAlpha",    "getAlpha",        "setScale", "setVisible", "setMotion", "setMotionLoop",
    "getWidth", "getHeight",   "setRotation",     "stop",     "play",       "setZ",      "setPriority",
};

} // namespace

TEST(NearestName, OrdinarySlipsFindTheNameMeant)
{
    const struct
    {
        const char* typed;
        const char* meant; // "" when nothing is close enough
    } cases[] = {
        {"craete", "create"},                  // two neighbours swapped
        {"Create", "create"},                  // case
        {"creat", "create"},                   // a letter dropped
        {"creeate", "create"},                 // a letter added
        {"crexte", "create"},                  // a letter changed
        {"setMotoin", "setMotion"},            // swapped, in a longer name
        {"setmotionloop", "setMotionLoop"},    // case alone, however many letters
        {"setMoitonLop", "setMotionLoop"},     // a swap and a letter dropped
        {"creatFromTabel", "createFromTable"}, // three slips in a long name
        {"setPositon", "setMotion"},           // two letters changed
        {"setRotaton", "setRotation"},
        {"setPrioirty", "setPriority"},
        {"getWdth", "getWidth"},
        {"setVisable", "setVisible"},
        {"lnik", "link"},
        {"sotp", "stop"},
        {"getPo", "getPos"},
        {"setZZ", "setZ"},
        {"etAlpha", "getAlpha"},           // as near to setAlpha: the first in alphabetical order
        {"qqqqq", ""},                     // nothing near
        {"xyzColor", ""},                  // too far from createColor
        {"setPriorityNow", "setPriority"}, // three letters past a long name: still a slip
        {"setPriorityNows", ""},           // four are not
        {"create", ""},                    // a name never suggests itself
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestName(c.typed, methods), c.meant) << c.typed;
}

// A typed name far longer than every method is compared with none of them, and a long name near a long one is
// compared within the slip's reach of the diagonal: the work grows with the lengths, never with their
// product.
TEST(NearestName, WorkStaysThatOfAShortSlipWhateverTheTypedLength)
{
    size_t shortSlip = 0;
    ASSERT_EQ(NearestName("craete", methods, &shortSlip), "create");
    ASSERT_GT(shortSlip, 0u);
    for (const size_t length : {size_t(64), size_t(4096), size_t(1) << 20})
    {
        size_t cells = 0;
        EXPECT_EQ(NearestName(std::string(length, 'x'), methods, &cells), "") << length;
        EXPECT_LE(cells, shortSlip) << length;
        // A slip of a method with a long tail: still no name near it in length.
        EXPECT_EQ(NearestName("craete" + std::string(length, 'x'), methods, &cells), "") << length;
        EXPECT_LE(cells, shortSlip) << length;
    }

    // Two long names a slip apart: a band of seven cells a letter (three either side), not the whole table.
    const size_t length = 3000;
    std::string meant(length, 'a');
    for (size_t i = 0; i < length; ++i)
        meant[i] = char('a' + i % 26);
    std::string typed = meant;
    std::swap(typed[1000], typed[1001]);
    typed.erase(2000, 1);
    size_t cells = 0;
    EXPECT_EQ(NearestName(typed, {meant, std::string(length, 'a')}, &cells), meant);
    EXPECT_LE(cells, 2 * 7 * length);
}
