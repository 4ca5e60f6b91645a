#pragma once

#include <LinearMath/btScalar.h>
#include <LinearMath/btVector3.h>

#include <algorithm>
#include <vector>

class btCollisionObject;
class btDynamicsWorld;

namespace Kavro::physics
{

// Keeps a box that touches what holds it only along an edge or at a corner from falling asleep: it is
// balancing, not resting, however slowly it turns there, and a box set just past its tipping angle must
// topple onto a face instead of freezing in the air. Runs after each step, once Bullet has marked the
// bodies that want to sleep.
class BalancedBoxes
{
public:
    // Bullet's tick callback; the world's user info is the BalancedBoxes.
    static void afterStep(btDynamicsWorld* world, btScalar step);
    void keepAwake(btDynamicsWorld& world);

private:
    // The contact points of one box, seen as a point, a line or more.
    class Support
    {
    public:
        Support(btCollisionObject* box, btScalar tolerance) : box_(box), tolerance_(tolerance) {}
        // Points nearer together than tolerance are one.
        void narrow(btScalar tolerance) { tolerance_ = std::min(tolerance_, tolerance); }
        void add(const btVector3& point);
        // Touching at a point or along a line only.
        bool balancing() const { return points_ > 0 && !area_; }
        btCollisionObject* box() const { return box_; }

    private:
        btCollisionObject* box_;
        btScalar tolerance_;
        btVector3 first_, direction_;
        int points_ = 0;
        bool area_ = false;
    };

    // The box's entry in sleepy_, or -1.
    int entryOf(const btCollisionObject& object) const;

    // Kept between steps so that a step allocates nothing.
    std::vector<Support> sleepy_;
    std::vector<int> sleepyAt_; // by the world's object index
};

} // namespace Kavro::physics
