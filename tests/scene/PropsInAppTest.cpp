// Props in the library's real physics worlds through the frame loop, as a scene makes them: boxes of the
// sizes of a phone, a book, a crate, dropped turned every way, set on an edge past their balance, stacked
// exactly on one another, heavy on light; cans, balls and capsules dropped and pushed. Each must end as it
// would on a table: at rest on a face or lying still, not in the floor, and standing where it was stacked.
#include "ScriptedAppFixture.h"

#include "physics/PhysicsWorldFactory.h"

#include <kavro/Matrix4x4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;

namespace
{

// Makes bodies with SQRigidBody and reads them back: state(i) answers "x y z speed turning rx ry rz" of
// the i-th body (speed in m/s, turning in degrees/s, the turn as getRotate answers it). While ::watching,
// ::lowest[i] keeps the lowest its centre has been at the end of a frame.
const char* const PropScript = R"(
::app <- SQApp("app");
::floors <- {};
::boxes <- [];
::lowest <- [];
function world(id) {
    ::app.createPhysicsWorld(id);
    local floor = SQRigidBody("floor" + id);
    floor.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, id);
    ::floors[id] <- floor;
}
function made(body, rx, ry, rz) {
    body.rotate(rx, ry, rz, 0, 0);
    ::boxes.append(body);
    ::lowest.append(1000.0);
}
function box(id, mass, x, y, z, sx, sy, sz, rx, ry, rz) {
    local body = SQRigidBody("box" + ::boxes.len());
    body.createBox(mass, {x = x, y = y, z = z}, {x = sx, y = sy, z = sz}, id);
    made(body, rx, ry, rz);
}
// A sphere, a cylinder or a capsule (height: the cylinder's whole height, the capsule's straight part).
function round(id, kind, mass, x, y, z, radius, height, rx, ry, rz) {
    local body = SQRigidBody("round" + ::boxes.len());
    local at = {x = x, y = y, z = z};
    if (kind == "sphere") body.createSphere(mass, at, radius, id);
    else if (kind == "cylinder") body.createCylinder(mass, at, radius, height, id);
    else body.createCapsule(mass, at, radius, height, id);
    made(body, rx, ry, rz);
}
function watch() {
    foreach (i, body in ::boxes) {
        body.getPosition();
        if (SQMATH_RET_2 < ::lowest[i]) ::lowest[i] = SQMATH_RET_2;
    }
}
function length() { return sqrt(SQMATH_RET_1 * SQMATH_RET_1 + SQMATH_RET_2 * SQMATH_RET_2 + SQMATH_RET_3 * SQMATH_RET_3); }
function state(i) {
    local body = ::boxes[i];
    body.getPosition();
    local at = format("%f %f %f", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3);
    body.getLinearVelocity();
    local speed = length();
    body.getAngularVelocity();
    local turning = length();
    body.getRotate();
    return format("%s %f %f %f %f %f", at, speed, turning, SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3);
}
::seed <- 12345;
function turn() {
    ::seed = (::seed * 1103515245 + 12345) & 0x7FFFFFFF;
    return (::seed % 36000) / 100.0;
}
::watching <- false;
while (true) {
    Suspend();
    if (::watching) watch();
}
)";

// A body the script made, and what the test knows of it: a box's size, or a round body's radius and
// height in x and y.
struct Box
{
    std::string what;
    Vector3D size;
    Vector3D start;
    std::string shape = "box";
};

struct Pose
{
    Vector3D at, turn;
    float speed = 0, turning = 0;
};

// Sizes as the script writes them.
std::string number(float value)
{
    std::ostringstream out;
    out << value;
    const std::string text = out.str();
    return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

// "" when the box lies still on one of its faces; else what is wrong with it.
std::string restingFault(const Pose& pose, const Vector3D& size)
{
    const Matrix4x4 turn = Matrix4x4::GetRotationZXY(pose.turn.x, pose.turn.y, pose.turn.z);
    const float sides[3] = {size.x, size.y, size.z};
    int up = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(turn.m[axis][1]) > std::fabs(turn.m[up][1]))
            up = axis;
    const float tilt = std::acos(std::fmin(1.0f, std::fabs(turn.m[up][1]))) * 57.29578f;
    const float thinnest = std::fmin(size.x, std::fmin(size.y, size.z));
    float lowest = pose.at.y;
    for (int axis = 0; axis < 3; ++axis)
        lowest -= std::fabs(turn.m[axis][1]) * sides[axis] / 2;
    char fault[160] = "";
    if (pose.at.y < thinnest / 2 - 0.001f)
        std::snprintf(fault, sizeof fault, "sunk: centre %.4f m up", pose.at.y);
    else if (lowest < -0.002f)
        std::snprintf(fault, sizeof fault, "a corner %.4f m in the floor", -lowest);
    else if (pose.speed > 0.01f || pose.turning > 1.0f)
        std::snprintf(fault, sizeof fault, "moving %.3f m/s, turning %.2f degrees/s", pose.speed, pose.turning);
    else if (tilt > 1.0f || std::fabs(pose.at.y - sides[up] / 2) > 0.002f)
        std::snprintf(fault, sizeof fault, "not on a face: tilted %.2f degrees, centre %.4f m up", tilt, pose.at.y);
    return fault;
}

// "" when a sphere lies still on the floor, a cylinder on its side or standing on an end, a capsule on its
// side; else what is wrong with it.
std::string roundRestingFault(const Pose& pose, const Box& body)
{
    const float radius = body.size.x, height = body.size.y;
    const Matrix4x4 turn = Matrix4x4::GetRotationZXY(pose.turn.x, pose.turn.y, pose.turn.z);
    // How near the body's own axis (its y) stands to upright: 1 upright, 0 lying.
    const float upright = std::fabs(turn.m[1][1]);
    const bool lying = upright < 0.0175f && std::fabs(pose.at.y - radius) <= 0.002f;
    const bool standing = upright > 0.9998f && std::fabs(pose.at.y - height / 2) <= 0.002f;
    const float lowestRest = body.shape == "cylinder" ? std::fmin(radius, height / 2) : radius;
    char fault[160] = "";
    if (pose.at.y < lowestRest - 0.001f)
        std::snprintf(fault, sizeof fault, "sunk: centre %.4f m up", pose.at.y);
    else if (pose.speed > 0.01f || pose.turning > 1.0f)
        std::snprintf(fault, sizeof fault, "moving %.3f m/s, turning %.2f degrees/s", pose.speed, pose.turning);
    else if (body.shape == "sphere" ? std::fabs(pose.at.y - radius) > 0.002f
                                    : !(lying || (body.shape == "cylinder" && standing)))
        std::snprintf(fault, sizeof fault, "not lying: axis %.3f upright, centre %.4f m up", upright, pose.at.y);
    return fault;
}

// How many went wrong, and the first few.
std::string listed(const std::vector<std::string>& faults, size_t of)
{
    std::string text = std::to_string(faults.size()) + " of " + std::to_string(of) + ":";
    for (size_t i = 0; i < faults.size() && i < 5; ++i)
        text += "\n  " + faults[i];
    return text;
}

class PropsInAppTest : public ScriptedAppTest
{
protected:
    PropsInAppTest() { core->physicsWorldMaker = &Kavro::physics::createWorld; }

    void startProps()
    {
        start(PropScript);
        frame(16);
    }
    void world(int id) { ASSERT_EQ(run("world(" + std::to_string(id) + ")"), ""); }
    // A box in world id; the turn is rotate's, "turn()" the next turn of the script's sequence.
    void box(int id, const std::string& what, float mass, const Vector3D& at, const Vector3D& size,
             const std::string& turn = "0.0, 0.0, 0.0")
    {
        ASSERT_EQ(run("box(" + std::to_string(id) + ", " + number(mass) + ", " + number(at.x) + ", " +
                      number(at.y) + ", " + number(at.z) + ", " + number(size.x) + ", " + number(size.y) + ", " +
                      number(size.z) + ", " + turn + ")"),
                  "");
        boxes.push_back({what, size, at});
    }
    // A sphere, cylinder or capsule in world id (kind as the script's round() takes it).
    void round(int id, const std::string& what, const std::string& kind, float mass, const Vector3D& at,
               float radius, float height, const std::string& turn = "0.0, 0.0, 0.0")
    {
        ASSERT_EQ(run("round(" + std::to_string(id) + ", \"" + kind + "\", " + number(mass) + ", " + number(at.x) +
                      ", " + number(at.y) + ", " + number(at.z) + ", " + number(radius) + ", " + number(height) +
                      ", " + turn + ")"),
                  "");
        boxes.push_back({what, {radius, height, 0}, at, kind});
    }
    void seconds(int count)
    {
        for (int f = 0; f < count * 60; ++f)
            frame(16);
    }
    Pose pose(size_t i)
    {
        Pose now;
        const std::string text = eval("::state(" + std::to_string(i) + ")");
        EXPECT_EQ(std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %f", &now.at.x, &now.at.y, &now.at.z, &now.speed,
                              &now.turning, &now.turn.x, &now.turn.y, &now.turn.z),
                  8)
            << text;
        return now;
    }
    // Every body that does not lie still on a face or a side, with what is wrong.
    std::vector<std::string> notResting()
    {
        std::vector<std::string> faults;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const std::string fault = boxes[i].shape == "box" ? restingFault(pose(i), boxes[i].size)
                                                              : roundRestingFault(pose(i), boxes[i]);
            if (!fault.empty())
                faults.push_back(boxes[i].what + ": " + fault);
        }
        return faults;
    }
    // Every box further than share of its thinnest side from where it was set, with how far.
    std::vector<std::string> movedFromWhereSet(float share)
    {
        std::vector<std::string> moved;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const Pose now = pose(i);
            const Vector3D& size = boxes[i].size;
            const float thinnest = std::fmin(size.x, std::fmin(size.y, size.z));
            const float drift = std::hypot(now.at.x - boxes[i].start.x, now.at.z - boxes[i].start.z);
            if (drift > thinnest * share || std::fabs(now.at.y - boxes[i].start.y) > thinnest * share)
                moved.push_back(boxes[i].what + ": " + number(drift / thinnest * 100) +
                                " % of its thinnest side aside, " + number(now.at.y - boxes[i].start.y) + " m up");
        }
        return moved;
    }

    // Every body not asleep (a sleeping body answers no speed at all), with its speeds.
    std::vector<std::string> awake()
    {
        std::vector<std::string> moving;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (const Pose now = pose(i); now.speed > 0 || now.turning > 0)
                moving.push_back(boxes[i].what + ": awake, " + number(now.speed) + " m/s, " + number(now.turning) +
                                 " degrees/s");
        return moving;
    }

    std::vector<Box> boxes;
};

struct Prop
{
    const char* name;
    Vector3D size;
};

const Prop Props[] = {
    {"cube of 0.1", {0.1f, 0.1f, 0.1f}},        {"cube of 0.5", {0.5f, 0.5f, 0.5f}},
    {"brick", {0.2f, 0.1f, 0.05f}},             {"book", {0.25f, 0.18f, 0.03f}},
    {"phone", {0.15f, 0.07f, 0.008f}},          {"plank", {1.0f, 0.1f, 0.02f}},
    {"crate", {0.6f, 0.4f, 0.4f}},
};
const float Masses[] = {0.1f, 1.0f, 10.0f};

} // namespace

// Every prop of every mass, turned 20 ways and dropped from 1.5 m, then 10 more ways from 3 m and from
// 0.6 m: ten seconds later each lies still on a face. The turns are three in a row of one sequence per box.
TEST_F(PropsInAppTest, PropsDroppedTurnedEveryWayComeToRestOnAFaceWithinTenSeconds)
{
    startProps();
    world(1);
    const struct
    {
        float height;
        int turns;
    } drops[] = {{1.5f, 20}, {3.0f, 10}, {0.6f, 10}};
    for (const auto& [height, turns] : drops)
        for (const Prop& prop : Props)
            for (float mass : Masses)
                for (int turn = 0; turn < turns; ++turn)
                {
                    const size_t n = boxes.size();
                    const Vector3D at(float(n % 40) * 3.0f, height, float(n / 40) * 3.0f);
                    box(1, std::string(prop.name) + " of " + number(mass) + " kg from " + number(height) + " m #" +
                               std::to_string(turn),
                        mass, at, prop.size, "turn(), turn(), turn()");
                }
    ASSERT_EQ(boxes.size(), std::size(Props) * std::size(Masses) * 40);
    seconds(10);
    const std::vector<std::string> faults = notResting();
    EXPECT_TRUE(faults.empty()) << listed(faults, boxes.size());
}

// A brick turned (70, 10, 50) and dropped from 2 m alone in its world lands on its face and sleeps.
TEST_F(PropsInAppTest, ABrickAloneLandsOnItsFaceAndStaysThere)
{
    startProps();
    world(1);
    box(1, "brick", 1.0f, {0, 2, 0}, {0.2f, 0.1f, 0.05f}, "70.0, 10.0, 50.0");
    for (int s : {2, 3, 5, 10})
    {
        seconds(s);
        const std::string fault = restingFault(pose(0), boxes[0].size);
        EXPECT_EQ(fault, "") << "after " << s << " s more";
    }
}

// Cubes of 0.5 to 2 m set on one edge just past their balance (1 mm above the floor), and a tall box
// 0.4 x 2 x 0.4 just past its tipping angle of 11.31 degrees, each way round: each topples onto a face,
// however slowly it starts.
TEST_F(PropsInAppTest, BoxesSetJustPastTheirBalanceToppleOntoAFaceWithinFifteenSeconds)
{
    startProps();
    world(1);
    float x = 0;
    for (float side : {0.5f, 1.0f, 1.5f, 2.0f})
        for (float angle : {45.001f, 45.01f, 45.05f, 45.1f, 46.0f})
        {
            box(1, "cube of " + number(side) + " at " + number(angle), 1.0f, {x, side * 0.7072f + 0.001f, 0},
                {side, side, side}, number(angle) + ", 0.0, 0.0");
            x += 4;
        }
    for (float angle : {11.35f, 11.4f, 12.0f})
    {
        const float up = 1.0f * std::cos(angle / 57.29578f) + 0.2f * std::sin(angle / 57.29578f) + 0.001f;
        box(1, "tall box at " + number(angle) + " about x", 1.0f, {x, up, 0}, {0.4f, 2.0f, 0.4f},
            number(angle) + ", 0.0, 0.0");
        box(1, "tall box at " + number(angle) + " about z", 1.0f, {x, up, 4}, {0.4f, 2.0f, 0.4f},
            "0.0, 0.0, " + number(-angle));
        x += 4;
    }
    seconds(15);
    const std::vector<std::string> faults = notResting();
    EXPECT_TRUE(faults.empty()) << listed(faults, boxes.size());
}

// Doors and boards 2 to 5 cm thick and up to 2 m across, light and heavy, dropped turned about their length
// so that many land on a narrow edge: fifteen seconds later each lies still on a face and sleeps, none
// rocking on its edge.
TEST_F(PropsInAppTest, SlenderBoxesLandingOnANarrowEdgeStopRockingAndSleep)
{
    startProps();
    world(1);
    const Prop slender[] = {{"door", {0.03f, 1.0f, 1.5f}},
                            {"thin door", {0.02f, 1.0f, 1.5f}},
                            {"thick door", {0.05f, 1.0f, 1.5f}},
                            {"board", {0.04f, 2.0f, 0.9f}}};
    for (const Prop& prop : slender)
        for (float mass : {0.1f, 5.0f})
            for (float angle : {20.0f, 30.0f, 35.0f, 40.0f, 45.0f, 50.0f, 60.0f, 70.0f})
            {
                const size_t n = boxes.size();
                box(1, std::string(prop.name) + " of " + number(mass) + " kg turned " + number(angle), mass,
                    {float(n % 16) * 5.0f, (prop.size.y + prop.size.z) / 2 + 0.1f, float(n / 16) * 5.0f}, prop.size,
                    number(angle) + ", 0.0, 0.0");
            }
    seconds(15);
    std::vector<std::string> faults = notResting();
    const std::vector<std::string> moving = awake();
    faults.insert(faults.end(), moving.begin(), moving.end());
    EXPECT_TRUE(faults.empty()) << listed(faults, boxes.size());
}

// Columns of 5 and of 10 cubes of 1 kg set exactly on one another, each in a world of its own: ten seconds
// later every cube is where it was set, give or take a twentieth of its side.
TEST_F(PropsInAppTest, StacksOfFiveAndTenCubesOfFiveCentimetresToTwoMetresStand)
{
    startProps();
    int id = 1;
    for (int count : {5, 10})
        for (float side : {0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.5f, 1.0f, 2.0f})
        {
            world(id);
            for (int i = 0; i < count; ++i)
                box(id, std::to_string(count) + " cubes of " + number(side) + ", cube " + std::to_string(i), 1.0f,
                    {0, side * 0.5f + float(i) * side, 0}, {side, side, side});
            ++id;
        }
    seconds(10);
    const std::vector<std::string> moved = movedFromWhereSet(1.0f / 20);
    EXPECT_TRUE(moved.empty()) << listed(moved, boxes.size());
}

// Heavy props set exactly on light ones, each pile in a world of its own: a cube on a cube a hundred to ten
// thousand times lighter, a crate of 10 kg on a book, cubes of 0.3 to 2 m on a phone or a book, ten cubes
// of 10 kg and 0.1 kg in turn, five cubes of 0.1 kg under five of 10 kg, a cube of 10 kg on nine of 0.1 kg.
// Ten seconds later every box is where it was set, give or take a tenth of its thinnest side, and asleep.
TEST_F(PropsInAppTest, HeavyPropsStandOnLightOnesWhateverTheirMasses)
{
    startProps();
    struct Layer
    {
        const char* name;
        float mass;
        Vector3D size;
    };
    const Vector3D quarter(0.25f, 0.25f, 0.25f), half(0.5f, 0.5f, 0.5f), small(0.05f, 0.05f, 0.05f);
    std::vector<std::vector<Layer>> piles = {
        {{"cube of 0.1 kg", 0.1f, quarter}, {"cube of 10 kg", 10.0f, quarter}},
        {{"cube of 0.01 kg", 0.01f, quarter}, {"cube of 10 kg", 10.0f, quarter}},
        {{"cube of 0.01 kg", 0.01f, quarter}, {"cube of 100 kg", 100.0f, quarter}},
        {{"book of 0.1 kg", 0.1f, {0.25f, 0.03f, 0.18f}}, {"crate of 10 kg", 10.0f, {0.6f, 0.4f, 0.4f}}},
        {{"phone of 0.05 kg", 0.05f, {0.15f, 0.008f, 0.07f}}, {"cube of 20 kg", 20.0f, {0.3f, 0.3f, 0.3f}}},
        {{"phone of 0.18 kg", 0.18f, {0.15f, 0.008f, 0.07f}}, {"cube of 1 m, 20 kg", 20.0f, {1, 1, 1}}},
        {{"phone of 0.18 kg", 0.18f, {0.15f, 0.008f, 0.07f}}, {"cube of 2 m, 20 kg", 20.0f, {2, 2, 2}}},
        {{"phone of 0.18 kg", 0.18f, {0.15f, 0.008f, 0.07f}}, {"cube of 1 m, 1 kg", 1.0f, {1, 1, 1}}},
        {{"book of 0.6 kg", 0.6f, {0.25f, 0.03f, 0.18f}}, {"cube of 1 m, 20 kg", 20.0f, {1, 1, 1}}},
        {{"book of 0.6 kg", 0.6f, {0.25f, 0.03f, 0.18f}}, {"cube of 2 m, 20 kg", 20.0f, {2, 2, 2}}},
        {},
        {},
        {},
    };
    for (int i = 0; i < 10; ++i)
    {
        piles[10].push_back(i % 2 ? Layer{"cube of 10 kg", 10.0f, half} : Layer{"cube of 0.1 kg", 0.1f, half});
        piles[11].push_back(i < 5 ? Layer{"cube of 0.1 kg", 0.1f, quarter} : Layer{"cube of 10 kg", 10.0f, quarter});
        piles[12].push_back(i < 9 ? Layer{"cube of 0.1 kg", 0.1f, small} : Layer{"cube of 10 kg", 10.0f, small});
    }
    int id = 1;
    for (const std::vector<Layer>& pile : piles)
    {
        world(id);
        float y = 0;
        for (size_t i = 0; i < pile.size(); ++i)
        {
            const Layer& layer = pile[i];
            box(id, "pile " + std::to_string(id) + ", " + std::to_string(i) + ": " + layer.name, layer.mass,
                {0, y + layer.size.y / 2, 0}, layer.size);
            y += layer.size.y;
        }
        ++id;
    }
    seconds(10);
    std::vector<std::string> moved = movedFromWhereSet(1.0f / 10);
    const std::vector<std::string> moving = awake();
    moved.insert(moved.end(), moving.begin(), moving.end());
    EXPECT_TRUE(moved.empty()) << listed(moved, boxes.size());
}

// Cylinders and capsules lying on the floor and a ball, pushed along at a walking pace and at half of one,
// and balls spun about the vertical at two turns a second, standing or pushed: a moment after the push (the
// slide turned to a roll) none goes faster again, and within ten seconds each lies still at its radius above
// the floor.
TEST_F(PropsInAppTest, RoundPropsPushedAlongALevelFloorOnlySlowDownAndComeToRest)
{
    startProps();
    world(1);
    const struct
    {
        const char* kind;
        float radius, height;
    } shapes[] = {{"cylinder", 0.05f, 0.3f}, {"cylinder", 0.1f, 0.2f}, {"cylinder", 0.02f, 0.05f},
                  {"capsule", 0.05f, 0.3f},  {"capsule", 0.1f, 0.2f},  {"sphere", 0.1f, 0.0f}};
    struct Push
    {
        float speed, spin;
    };
    std::vector<Push> pushes;
    const auto add = [&](const std::string& kind, float radius, float height, Push push) {
        const size_t n = boxes.size();
        round(1,
              kind + " of " + number(radius) + " pushed at " + number(push.speed) + " m/s, spun at " +
                  number(push.spin) + " degrees/s",
              kind, 1.0f, {0, radius + 0.001f, float(n) * 2}, radius, height,
              kind == "sphere" ? "0.0, 0.0, 0.0" : "90.0, 0.0, 0.0");
        pushes.push_back(push);
    };
    for (float push : {1.4f, 0.5f})
        for (const auto& shape : shapes)
            add(shape.kind, shape.radius, shape.height, {push, 0});
    for (float radius : {0.1f, 0.3f})
        for (float push : {0.0f, 1.4f})
            add("sphere", radius, 0, {push, 720});
    frame(16);
    for (size_t i = 0; i < pushes.size(); ++i)
    {
        const std::string body = "::boxes[" + std::to_string(i) + "]";
        ASSERT_EQ(run(body + ".setLinearVelocity({x = " + number(pushes[i].speed) + ", y = 0.0, z = 0.0})"), "");
        if (pushes[i].spin != 0)
        {
            ASSERT_EQ(run(body + ".setAngularVelocity({x = 0.0, y = " + number(pushes[i].spin) + ", z = 0.0})"), "");
        }
    }
    for (int f = 0; f < 30; ++f)
        frame(16);
    std::vector<float> rolling(pushes.size()), fastest(pushes.size());
    for (size_t i = 0; i < pushes.size(); ++i)
        rolling[i] = pose(i).speed;
    for (int f = 0; f < 570; ++f)
    {
        frame(16);
        for (size_t i = 0; i < pushes.size(); ++i)
            fastest[i] = std::fmax(fastest[i], pose(i).speed);
    }
    std::vector<std::string> faults;
    for (size_t i = 0; i < pushes.size(); ++i)
    {
        std::string fault = roundRestingFault(pose(i), boxes[i]);
        if (fastest[i] > rolling[i] + 0.002f)
            fault = "rolled at " + number(rolling[i]) + " m/s, then at " + number(fastest[i]) + "; " + fault;
        if (!fault.empty())
            faults.push_back(boxes[i].what + ": " + fault);
    }
    EXPECT_TRUE(faults.empty()) << listed(faults, pushes.size());
}

// Balls, cylinders and capsules of 4 cm to 2 m across and each mass, dropped turned five ways from 2 to 5 m:
// within fifteen seconds each lies still, a ball on the floor, a cylinder on its side or on an end, a
// capsule on its side, none in the floor. (A disc wobbles down on its rim as a coin does, for some ten.
// A capsule hardly longer than it is wide is left out: like a ball with rolling resistance it may come to
// rest leaning a few degrees on one end.)
TEST_F(PropsInAppTest, RoundPropsDroppedTurnedEveryWayComeToRest)
{
    startProps();
    world(1);
    const struct
    {
        float radius, height;
    } sizes[] = {{0.02f, 0.05f}, {0.05f, 0.3f}, {0.1f, 0.2f}, {0.3f, 1.0f}, {0.5f, 0.1f}, {1.0f, 2.0f}};
    for (const std::string kind : {"sphere", "cylinder", "capsule"})
        for (const auto& size : sizes)
            for (float mass : Masses)
                for (int turn = 0; turn < 5 && !(kind == "capsule" && size.height < size.radius); ++turn)
                {
                    const size_t n = boxes.size();
                    round(1,
                          kind + " of " + number(size.radius) + " x " + number(size.height) + ", " +
                              number(mass) + " kg #" + std::to_string(turn),
                          kind, mass, {float(n % 15) * 6, 2.0f + float(n % 4), float(n / 15) * 6}, size.radius,
                          size.height, "turn(), turn(), turn()");
                }
    seconds(15);
    const std::vector<std::string> faults = notResting();
    EXPECT_TRUE(faults.empty()) << listed(faults, boxes.size());
}

// A book asleep on a box, and then the box is moved away, turned, let pass through everything or made
// again smaller: the book wakes and falls onto what is under it now, whether the box is dynamic or static.
TEST_F(PropsInAppTest, ABodyMovedTurnedOrPassedThroughWakesWhatRestsOnIt)
{
    startProps();
    world(1);
    const Vector3D book(0.25f, 0.03f, 0.18f);
    const struct
    {
        const char* what;
        float mass;
        Vector3D size;
        const char* change;
        float landing; // where the book's centre ends
    } cases[] = {
        {"a box moved away", 5.0f, {0.5f, 0.5f, 0.5f}, "move(X, 0.25, 1.5, 0, 0)", 0.015f},
        {"a static box moved away", 0.0f, {0.5f, 0.5f, 0.5f}, "move(X, 0.25, 1.5, 0, 0)", 0.015f},
        {"a box passing through everything", 5.0f, {0.5f, 0.5f, 0.5f}, "setEnableCollision(0)", 0.015f},
        {"a static box passing through everything", 0.0f, {0.5f, 0.5f, 0.5f}, "setEnableCollision(0)", 0.015f},
        {"a static box 1 m tall turned onto its side", 0.0f, {0.5f, 1.0f, 0.5f}, "rotate(0.0, 0.0, 90.0, 0, 0)",
         0.765f},
        {"a box made again 0.3 m tall", 5.0f, {0.5f, 0.5f, 0.5f},
         "createBox(5.0, {x = X, y = 0.15, z = 0.0}, {x = 0.5, y = 0.3, z = 0.5}, 1)", 0.315f},
    };
    std::vector<size_t> books;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const float x = float(i) * 3;
        box(1, cases[i].what, cases[i].mass, {x, cases[i].size.y / 2, 0}, cases[i].size);
        box(1, std::string("the book on ") + cases[i].what, 0.5f, {x, cases[i].size.y + 0.016f, 0}, book);
        books.push_back(boxes.size() - 1);
    }
    seconds(5);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::string change = cases[i].change;
        if (const size_t x = change.find('X'); x != std::string::npos)
            change.replace(x, 1, number(float(i) * 3));
        ASSERT_EQ(run("::boxes[" + std::to_string(books[i] - 1) + "]." + change), "") << cases[i].what;
    }
    seconds(5);
    std::vector<std::string> faults;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Pose now = pose(books[i]);
        if (std::fabs(now.at.y - cases[i].landing) > 0.002f || now.speed > 0.01f)
            faults.push_back(boxes[books[i]].what + ": centre " + number(now.at.y) + " m up, at " +
                             number(now.speed) + " m/s (to land at " + number(cases[i].landing) + ")");
    }
    EXPECT_TRUE(faults.empty()) << listed(faults, books.size());
}

// Thin props (a card, a phone, a book, a plank) of each mass turned every way and dropped from 1.2 to 4 m
// and from 5 to 20 m, and wide thin slabs: at the end of no frame is a centre under the floor, and ten
// seconds later each rests on a face.
TEST_F(PropsInAppTest, ThinPropsDroppedFromHighNeverStandUnderTheFloor)
{
    startProps();
    world(1);
    const Prop thin[] = {{"card", {0.09f, 0.055f, 0.002f}},
                         {"phone", {0.15f, 0.07f, 0.008f}},
                         {"book", {0.25f, 0.18f, 0.03f}},
                         {"plank", {1.0f, 0.1f, 0.02f}}};
    for (float low : {1.2f, 5.0f})
        for (const Prop& prop : thin)
            for (float mass : Masses)
                for (int turn = 0; turn < 5; ++turn)
                {
                    const size_t n = boxes.size();
                    const float height = low + (low < 2 ? 2.8f : 15.0f) * float(turn) / 4;
                    box(1, std::string(prop.name) + " of " + number(mass) + " kg from " + number(height) + " m",
                        mass, {float(n % 20) * 3.0f, height, float(n / 20) * 3.0f}, prop.size,
                        "turn(), turn(), turn()");
                }
    // Slabs a few millimetres to 2 cm thick and up to 2 m wide, turned as random drops found them lying
    // tilted with a corner in the floor.
    const struct
    {
        Vector3D size;
        float mass, height;
        const char* turn;
    } slabs[] = {
        {{1.581354f, 1.278032f, 0.019135f}, 12.99017f, 4.82458f, "-120.711594, -24.4440002, 106.138794"},
        {{1.4708f, 1.557095f, 0.007339f}, 12.36773f, 2.03298f, "26.226, 155.09518, 41.79961"},
        {{0.5513f, 1.176395f, 0.010534f}, 15.06098f, 4.01692f, "-91.062, 157.32721, 24.38998"},
        {{0.57374f, 1.470035f, 0.01398f}, 14.33799f, 1.81584f, "-150.1884, -115.956, 174.92761"},
        {{0.91634f, 1.957115f, 0.019578f}, 17.52839f, 2.79668f, "148.15082, -101.3544, -178.7652"},
        {{1.848110f, 1.485965f, 0.021456f}, 7.38382f, 3.37145f, "132.99481, 168.52319, -139.6044"},
    };
    for (const auto& slab : slabs)
    {
        const size_t n = boxes.size();
        box(1, "slab " + number(slab.size.x) + " x " + number(slab.size.y) + " x " + number(slab.size.z), slab.mass,
            {float(n % 20) * 3.0f, slab.height, float(n / 20) * 3.0f}, slab.size, slab.turn);
    }
    ASSERT_EQ(run("::watching = true"), "");
    seconds(10);
    std::vector<std::string> faults = notResting();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (const float lowest = std::stof(eval("::lowest[" + std::to_string(i) + "]")); lowest < 0)
            faults.push_back(boxes[i].what + ": centre " + number(-lowest) + " m under the floor");
    EXPECT_TRUE(faults.empty()) << listed(faults, boxes.size());
}

// A contact bounces by the product of both bodies' restitutions, and a floor starts at 0 like every body:
// a ball of 1.0 on a fresh floor stays down, on a floor of 1.0 it comes back to about where it fell from,
// also from 10 m, where it lands faster than a step may move it.
TEST_F(PropsInAppTest, ABallBouncesByTheProductOfItsAndTheFloorsRestitution)
{
    startProps();
    const struct
    {
        float ball, floor, drop, low, high;
    } bounces[] = {{1.0f, 0.0f, 2.0f, 0.0f, 0.01f},
                   {1.0f, 1.0f, 2.0f, 1.9f, 2.1f},
                   {0.9f, 1.0f, 2.0f, 1.5f, 1.8f},
                   {0.5f, 0.5f, 2.0f, 0.08f, 0.2f},
                   {1.0f, 1.0f, 10.0f, 9.5f, 10.5f}};
    std::string script;
    for (size_t i = 0; i < std::size(bounces); ++i)
    {
        const std::string id = std::to_string(i + 1);
        script += "world(" + id + "); ::floors[" + id + "].setRestitutionCoefficient(" + number(bounces[i].floor) +
                  "); ::ball" + id + " <- SQRigidBody(\"ball" + id + "\"); ::ball" + id +
                  ".createSphere(1.0, {x = 0.0, y = " + number(bounces[i].drop + 0.1f) + ", z = 0.0}, 0.1, " + id +
                  "); ::ball" + id + ".setRestitutionCoefficient(" + number(bounces[i].ball) + ");\n";
    }
    ASSERT_EQ(run(script), "");
    // Down 2 m in 0.64 s, 10 m in 1.43 s; the highest point after the first landing (the first frame that
    // ends lower than 2 cm up, or higher than the one before), above the floor.
    float highest[std::size(bounces)] = {}, last[std::size(bounces)] = {};
    bool landed[std::size(bounces)] = {};
    for (int f = 0; f < 200; ++f)
    {
        frame(16);
        for (size_t i = 0; i < std::size(bounces); ++i)
        {
            const std::string id = std::to_string(i + 1);
            const float y = std::stof(eval("(function() { ::ball" + id + ".getPosition(); return SQMATH_RET_2; })()"));
            landed[i] = landed[i] || y < 0.12f || (f > 0 && y > last[i]);
            if (landed[i])
                highest[i] = std::fmax(highest[i], y - 0.1f);
            last[i] = y;
        }
    }
    for (size_t i = 0; i < std::size(bounces); ++i)
    {
        EXPECT_TRUE(landed[i]) << i;
        EXPECT_GE(highest[i], bounces[i].low) << bounces[i].ball << " on " << bounces[i].floor << " from "
                                              << bounces[i].drop;
        EXPECT_LE(highest[i], bounces[i].high) << bounces[i].ball << " on " << bounces[i].floor << " from "
                                               << bounces[i].drop;
    }
}
