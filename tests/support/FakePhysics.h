/*
 * Declares the recording physics fakes that code under test drives through the library's world,
 * body and joint interfaces. FakePhysicsWorld is the entry point. It shares its CallLog and
 * optional Fake3D with every body and joint it creates, and it keeps plain pointers to them in
 * bodies and joints for tests to inspect. Fields are public, so a test can set answers before a
 * call and read results after it. Each body and joint carries its own FakeSceneNode built from
 * this, which getSceneObject hands back.
 */
#pragma once

#include "support/CallLog.h"
#include "support/FakeRegistry.h"

#include <kavro/IPhysicsJoint.h>
#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/ISceneNode.h>

#include <deque>
#include <string>
#include <vector>

namespace OrvaneTest
{

// Only pointers to Fake3D are used here; FakePhysics.cpp includes the definition it needs for
// labels and the registry.
class Fake3D;

// Rigid body ("body<n>"): logs every setter and answers what was set (position, rotation, coefficients);
// the mass and state word are fixed by its maker.
class RecordingRigidBody : public CountedFake<Kavro::IPhysicsRigidBody>
{
public:
    // registry may be null for bodies made by a world that has no Fake3D.
    RecordingRigidBody(CallLog& log, FakeRegistry* registry, const std::string& label, float mass);

    void setUserPointer(void* pointer) override;
    void* getUserPointer() override;
    int setPosition(const Kavro::Vector3D& position) override;
    Kavro::Vector3D getPosition() override;
    int setRotation(const Kavro::Matrix4x4& rotation) override;
    Kavro::Matrix4x4 getRotation() override;
    int setTransform(const Kavro::Matrix4x4& transform) override;
    Kavro::Vector3D getLinearVelocity() override;
    Kavro::Vector3D getAngularVelocity() override;
    int setLinearVelocity(const Kavro::Vector3D& velocity) override;
    int setAngularVelocity(const Kavro::Vector3D& velocity) override;
    int setLinearFactor(const Kavro::Vector3D& factor) override;
    int setAngularFactor(const Kavro::Vector3D& factor) override;
    float getMass() override;
    int setFrictionalCoefficient(float value) override;
    float getFrictionalCoefficient() override;
    int setRestitutionCoefficient(float value) override;
    float getRestitutionCoefficient() override;
    int setLinearDamping(float value) override;
    float getLinearDamping() override;
    int setAngularDamping(float value) override;
    float getAngularDamping() override;
    int setEnableDynamics(int enable) override;
    int setEnableCollision(int enable) override;
    int setEnableGravity(int enable) override;
    uint32_t getEnableGravity() override;
    int setEnableControler(int enable) override;
    uint32_t getEnableControler() override;
    uint32_t getStateWord() override;
    int reset() override;
    int leaveWorld() override;
    int isInWorld() override;
    int attachToScene(Kavro::ISceneManager* scene, const float& lineWidth) override;
    Kavro::ISceneNode* getSceneObject() override;

    // Held as given; the body neither owns nor dereferences it.
    void* userPointer = nullptr;
    // 1 until leaveWorld sets it to 0.
    int inWorld = 1;
    Kavro::Vector3D position;
    // setRotation and setTransform store it with a zero translation row.
    Kavro::Matrix4x4 rotation;
    Kavro::Vector3D linearVelocity, angularVelocity;
    // Set once from the create call; planes pass 0.
    float mass;
    // The getters answer these starting values until a setter changes them.
    float friction = 0.5f, restitution = 0.0f, linearDamping = 0.0f, angularDamping = 0.0f;
    // Holds setEnableGravity's argument without conversion and starts enabled.
    uint32_t gravity = 1;
    // setEnableControler stores only 0 or 1 here.
    uint32_t controller = 0;
    // Answered by getStateWord; no method here changes it.
    uint32_t stateWord = 1;

    // Built from the body itself and answered by getSceneObject without a reference.
    FakeSceneNode node{this};
};

// Joint ("joint<n>"): logs the connect calls, setters and detach; keeps the bodies and frames it was
// connected with (getBodyA and getBodyB add a reference, as the library does) and answers the solver
// values that were set.
class RecordingJoint : public CountedFake<Kavro::IPhysicsJoint>
{
public:
    using CountedFake::CountedFake;

    int connectBall(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Kavro::Vector3D& pivot,
                    const uint32_t& flag) override;
    int connect6DOF(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Kavro::Matrix4x4& frame,
                    const uint32_t& flag) override;
    int connect6DOFFrames(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Kavro::Matrix4x4& frameA,
                          const Kavro::Matrix4x4& frameB, const uint32_t& flag) override;
    int detach() override;
    int setAngularUpperLimit(const float& x, const float& y, const float& z) override;
    int setAngularLowerLimit(const float& x, const float& y, const float& z) override;
    int setLinearUpperLimit(const float& x, const float& y, const float& z) override;
    int setLinearLowerLimit(const float& x, const float& y, const float& z) override;
    int setAngularEnableSpring(const int& x, const int& y, const int& z) override;
    int setLinearEnableSpring(const int& x, const int& y, const int& z) override;
    int setAngularSpringStiffness(const float& x, const float& y, const float& z) override;
    int setAngularSpringDamping(const float& x, const float& y, const float& z) override;
    int setLinearSpringStiffness(const float& x, const float& y, const float& z) override;
    int setLinearSpringDamping(const float& x, const float& y, const float& z) override;
    int setERP(const float& value) override;
    float getERP() override;
    int setCFM(const float& value) override;
    float getCFM() override;
    int setBreakingImpulseThreshold(const float& value) override;
    float getBreakingImpulseThreshold() override;
    Kavro::IPhysicsRigidBody* getBodyA() override;
    Kavro::IPhysicsRigidBody* getBodyB() override;
    Kavro::Matrix4x4 getFrameA() override;
    Kavro::Matrix4x4 getFrameB() override;
    int attachToScene(Kavro::ISceneManager* scene, const float& lineWidth) override;
    Kavro::ISceneNode* getSceneObject() override;

    // Set by every connect call, null included; getBodyA adds the reference that its caller
    // releases.
    Kavro::IPhysicsRigidBody* bodyA = nullptr; // not counted
    Kavro::IPhysicsRigidBody* bodyB = nullptr;
    Kavro::Matrix4x4 frameA, frameB;
    // Starting answers of the getters; the breaking threshold starts near the largest float.
    float erp = 0.2f, cfm = 0.0f, breakingImpulse = 3.4e38f;

private:
    // Shared tail of the three connect calls: it stores what they were given and turns a null
    // first body into -1.
    int connected(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Kavro::Matrix4x4& fa,
                  const Kavro::Matrix4x4& fb);

public:
    // Built from the joint itself and answered by getSceneObject without a reference.
    FakeSceneNode node{this};
};

// Physics world: logs step and setParameter as "step(label, seconds)" and "setParameter(label, value)",
// every other operation as "label.<operation>(...)". Bodies and joints it makes are RecordingRigidBody and
// RecordingJoint, kept by the Fake3D's registry when it has one; ray and sweep tests answer the queued hits
// (no hit once the queue is empty); noCreate makes every create answer null.
class FakePhysicsWorld : public LoggedRefCounted<Kavro::IPhysicsWorld>
{
public:
    // The world keeps only a reference to log, so log must outlive it; fake may be null.
    FakePhysicsWorld(CallLog& log, std::string label, Fake3D* fake = nullptr)
        : fake(fake), log_(log), label_(std::move(label))
    {
    }
    int step(float seconds) override;
    int setParameter(const void* value) override;
    int setGravity(const Kavro::Vector3D& gravity) override;
    const Kavro::Vector3D* getGravity() override;
    int setActive(const int& active) override;
    int isActive() override;
    int rayTest(const Kavro::Vector3D& from, const Kavro::Vector3D& to, Kavro::PhysicsHitResult& result,
                const int& mask) override;
    int sweepTest(Kavro::IPhysicsRigidBody* body, const Kavro::Vector3D& to, const float& margin,
                  Kavro::PhysicsHitResult& result, const int& mask) override;
    Kavro::IPhysicsRigidBody* createPlane(const Kavro::Vector3D& position, const Kavro::Vector3D& normal) override;
    Kavro::IPhysicsRigidBody* createSphere(float mass, const Kavro::Vector3D& position, float radius,
                                           const Kavro::Matrix4x4& transform) override;
    Kavro::IPhysicsRigidBody* createBox(float mass, const Kavro::Vector3D& position, const Kavro::Vector3D& size,
                                        const Kavro::Matrix4x4& transform) override;
    Kavro::IPhysicsRigidBody* createCylinder(float mass, const Kavro::Vector3D& position, const float& radius,
                                             const float& height, const Kavro::Matrix4x4& transform) override;
    Kavro::IPhysicsRigidBody* createCapsule(float mass, const Kavro::Vector3D& position, const float& radius,
                                            const float& height, const Kavro::Matrix4x4& transform) override;
    Kavro::IPhysicsJoint* createJoint() override;

    // Null when the world stands alone, in which case body and joint labels come from label_.
    Fake3D* fake;
    // Answered by getGravity until setGravity changes it.
    Kavro::Vector3D gravity{0.0f, -9.8f, 0.0f};
    int active = 1;
    // Consumed from the front, one entry for each rayTest call while entries remain; sweepHits
    // works the same way for sweepTest.
    std::deque<Kavro::PhysicsHitResult> rayHits;
    std::deque<Kavro::PhysicsHitResult> sweepHits;
    // Checked by made and createJoint after the create call has been logged.
    bool noCreate = false;
    // Plain pointers in creation order, with no reference added.
    std::vector<RecordingRigidBody*> bodies;
    std::vector<RecordingJoint*> joints;

private:
    // A new body standing at position.
    RecordingRigidBody* made(float mass, const Kavro::Vector3D& position);
    // Shared with every body and joint made here.
    CallLog& log_;
    // Prefix for every log entry except step and setParameter, which pass it as their first
    // argument.
    std::string label_;
};

} // namespace OrvaneTest
