/*
 * Places a 3D model and manages the physics bodies hung on its frames. Scale, rotation and
 * position are interpolators, and the position can also follow a timed spline. advanceTime steps
 * them, the spline and any shake, and only marks the transform dirty. updateTransform, reached
 * from render or updateOwnWorldMatrix, then rebuilds the local matrix. Mesh calls go to the
 * resource first and are repeated on the scene model only when the resource accepts them. Physics
 * settings are a flat binary file: export walks a frame tree, and import builds one CRigidBody per
 * record into physicsObjects, keyed by record name.
 */
#include "model/CModelBase.h"

#include "core/CFile.h"
#include "core/SharedFunctions.h"
#include "scene/CJoint.h"
#include "scene/CRigidBody.h"
#include "scene/PhysicsRecords.h"
#include "sprite/CEffectRandomShake.h"
#include "sprite/CEffectShake.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IModelResource.h>
#include <kavro/IPhysicsRigidBody.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ISceneModel.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Orvane
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

namespace
{

// Null stands for "all" where the library takes a name.
const char* nameOrNull(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

std::string fileNameOf(const std::string& path)
{
    std::string name;
    getFileNameFromPath(path, name, false);
    return name;
}

} // namespace

CModelBase::CModelBase(Services* services, const std::string& name) : CRenderingTaskObject(services, name)
{
    // Each interpolator starts with equal start and end values and a zero duration, so a new model
    // has unit scale, no rotation and sits at the origin.
    const Vector3D one(1.0f, 1.0f, 1.0f);
    scale.set(one, one, 0, 0);
    rotation.set(Vector3D(), Vector3D(), 0, 0);
    position.set(Vector3D(), Vector3D(), 0, 0);
}

CModelBase::~CModelBase()
{
    // removePhysicsObject erases the entry it is given, so taking begin() until the map is empty
    // visits every body once.
    while (!physicsObjects.empty())
        removePhysicsObject(physicsObjects.begin());
    releaseHeld(shakeEffect);
    releaseHeld(sceneModel);
    releaseHeld(modelResource);
}

void CModelBase::updateOwnWorldMatrix()
{
    // The local matrix is rebuilt before the base step so the world matrix is computed from this
    // frame's transform.
    updateTransform();
    CRenderingTaskObject::updateOwnWorldMatrix();
}

int CModelBase::update()
{
    // A null matrix makes advanceTime step the animations instead of taking a fixed matrix.
    advanceTime(nullptr);
    return 0;
}

int CModelBase::render()
{
    updateTransform();
    // A pending scene-model update is flushed only after the local matrix has been rebuilt.
    if (sceneModel && sceneModel->hasPendingUpdate())
        sceneModel->flushPendingUpdate(0);
    return 0;
}

void CModelBase::addMesh(Kavro::IModelResource* other)
{
    if (!modelResource || !other)
        return;
    // The added resource has its meshes hidden, all names because the name is null, before it
    // joins this resource.
    other->setMeshVisible(nullptr, 0);
    modelResource->addMesh(other);
}

void CModelBase::setMeshVisible(const std::string& meshFile, const std::string& meshName, int visible)
{
    if (!modelResource)
        return;
    if (meshFile.empty())
    {
        modelResource->setMeshVisible(nameOrNull(meshName), visible);
        return;
    }
    const std::string file = fileNameOf(meshFile);
    // The scene model repeats the change only when the resource returns a non-negative result and
    // a scene model exists.
    if (modelResource->setFileMeshVisible(file.c_str(), nameOrNull(meshName), visible) >= 0 && sceneModel)
        sceneModel->setFileMeshVisible(file.c_str(), nameOrNull(meshName), visible);
}

void CModelBase::eraseMesh(const std::string& meshFile)
{
    if (modelResource)
        modelResource->eraseMesh(fileNameOf(meshFile).c_str(), nullptr);
}

void CModelBase::setMeshDrawToEnd(const std::string& meshFile, const std::string& meshName)
{
    if (!modelResource)
        return;
    const std::string file = fileNameOf(meshFile);
    if (modelResource->setMeshDrawToEnd(file.c_str(), nameOrNull(meshName)) >= 0 && sceneModel)
        sceneModel->setMeshDrawToEnd(file.c_str(), nameOrNull(meshName));
}

int CModelBase::advanceTime(const Matrix4x4* matrix)
{
    if (matrix)
    {
        // The given matrix is not marked dirty, so it stands until some animation sets
        // transformDirty and updateTransform overwrites it.
        setLocal(*matrix);
        return 0;
    }
    int ran = scale.update();
    // `|=` does not short-circuit, so all three interpolators advance every frame even after an
    // earlier one reports a change.
    ran |= rotation.update();
    ran |= position.update();
    if (spline.update())
    {
        // The spline is stepped after the position interpolator, so its point overrides whatever
        // that interpolator produced this frame.
        followSpline();
        ran = 1;
    }
    if (shakeEffect && shakeEffect->isShaking())
    {
        shakeEffect->update();
        ran = 1;
    }
    if (ran)
        transformDirty = 1;
    return 0;
}

void CModelBase::updateTransform()
{
    if (!transformDirty)
        return;
    // The scaled values are used, and the shake offset is added to the translation only while the
    // shake is running.
    Vector3D t = position.scaledValue;
    if (shakeEffect && shakeEffect->isShaking())
        t = t + shakeEffect->getOffset();
    const Vector3D& s = scale.scaledValue;
    const Vector3D& r = rotation.scaledValue;
    // The factors are multiplied as scale, Z, X, Y rotation, then translation; any other order
    // gives a different pose for a nonzero rotation.
    setLocal(Matrix4x4::GetScaling(s.x, s.y, s.z) * Matrix4x4::GetRotationZ(r.z) *
             Matrix4x4::GetRotationX(r.x) * Matrix4x4::GetRotationY(r.y) *
             Matrix4x4::GetTranslation(t.x, t.y, t.z));
    transformDirty = 0;
}

void CModelBase::setTimeScale(float newScale)
{
    // The stored scale is also handed to shakes created later by replaceShake.
    timeScale = newScale;
    position.timeScale = newScale;
    scale.timeScale = newScale;
    rotation.timeScale = newScale;
    spline.progress.timeScale = newScale;
    if (sceneModel)
        sceneModel->setTimeScale(newScale);
    if (shakeEffect)
        shakeEffect->setTimeScale(newScale);
}

int CModelBase::save(CFile*)
{
    // Succeeds with nothing written; a plain model has no record of its own.
    return 1;
}

int CModelBase::load(CFile*)
{
    return 1;
}

void CModelBase::move(float x, float y, float z, uint32_t durationMs, int32_t ease)
{
    transformDirty = 1;
    // Clearing the spline stops it from overriding the move on the next step.
    resetSpline();
    // The move starts from the current unscaled value, so a move that is still running continues
    // from where it has reached.
    position.set(position.value, Vector3D(x, y, z), durationMs, ease);
}

void CModelBase::replaceShake(CEffectShake* effect, const Vector3D& start, const Vector3D& end, uint32_t period,
                              uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    // The previous shake is released before the new one replaces it, and the new one gets the
    // model's current time scale.
    releaseHeld(shakeEffect);
    shakeEffect = effect;
    shakeEffect->begin(start, end, period, mode, duration, easing, swingEasing);
    shakeEffect->setTimeScale(timeScale);
    transformDirty = 1;
}

void CModelBase::shake(const Vector3D& start, const Vector3D& end, uint32_t period, uint32_t mode, uint32_t duration,
                       int32_t easing, int32_t swingEasing)
{
    // The new effect is held by shakeEffect until the next replaceShake or the destructor releases
    // it.
    replaceShake(new CEffectShake, start, end, period, mode, duration, easing, swingEasing);
}

void CModelBase::randomShake(const Vector3D& start, const Vector3D& end, uint32_t period, uint32_t mode,
                             uint32_t duration, int32_t easing, int32_t swingEasing)
{
    replaceShake(new CEffectRandomShake, start, end, period, mode, duration, easing, swingEasing);
}

void CModelBase::resetSpline()
{
    spline.reset();
}

void CModelBase::followSpline()
{
    position.value = spline.current;
    // scaledValue is recomputed here because updateTransform reads it rather than value.
    position.scaledValue = position.value * position.valueScale;
}

void CModelBase::beginSpline(uint32_t durationMs, int32_t ease)
{
    spline.begin(float(durationMs), ease);
    // Completing the position interpolator stops it from moving the position while the spline
    // drives it.
    position.complete();
    followSpline();
    transformDirty = 1;
}

void CModelBase::setSplineTimer(float ms)
{
    if (!modelResource || spline.keys.empty())
        return;
    // The timer is kept within the spline's duration: with a duration of 2000, a request of 2500
    // becomes 2000 and one of -10 becomes 0.
    spline.setTimer(std::clamp(ms, 0.0f, spline.progress.duration));
    followSpline();
    transformDirty = 1;
}

void CModelBase::setShakeTimer(float ms)
{
    if (!modelResource || !shakeEffect)
        return;
    // Negative times become 0 and times past the end become the shake's duration.
    shakeEffect->setTimer(ms < 0.0f ? 0.0f : std::min(ms, shakeEffect->getDuration()));
}

namespace
{
// A frame that has since taken another body keeps it.
void detachOwnBody(Kavro::ISceneFrame* frame, CRigidBody* body)
{
    // adopt takes over the reference returned by getRigidBody and releases it when attached goes
    // out of scope.
    const auto attached = Kavro::Ref<Kavro::IPhysicsRigidBody>::adopt(frame->getRigidBody());
    if (attached.get() == body->getBody())
        frame->attachRigidBody(nullptr, 0, 0, 0);
}
} // namespace

void CModelBase::removePhysicsObject(std::map<std::string, PhysicsObject>::iterator entry)
{
    // The body is detached while it is still held, because detachOwnBody reads body->getBody().
    detachOwnBody(entry->second.frame, entry->second.body);
    releaseHeld(entry->second.body);
    releaseHeld(entry->second.frame);
    // The entry is erased last; the iterator is invalid after this.
    physicsObjects.erase(entry);
}

void CModelBase::erasePhysicsObject(const char* groupName)
{
    for (auto it = physicsObjects.begin(); it != physicsObjects.end();)
    {
        const std::string& group = it->second.body->getGroupName();
        // The next iterator is taken before removal, because erasing invalidates it.
        const auto next = std::next(it);
        // A null group matches every body; a named group never matches a body whose group is
        // empty.
        if (!groupName || (!group.empty() && group == groupName))
            removePhysicsObject(it);
        it = next;
    }
}

// ---------------------------------------------------------------------------------------------
// The physics-setting file

namespace
{

// The records are written and read as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr char PhysicsMagic[4] = {'P', 'H', 'Y', 'S'};
// The version field is written as a fixed 32-byte block.
constexpr size_t PhysicsVersionSize = 32;

template <class Record> void zeroFill(Record& record)
{
    // Zeroing first makes padding and any fields that exportSetting leaves alone reach the file as
    // zero bytes.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// Grown and copied rather than inserted from a byte range: GCC 12's optimiser warns falsely about the insert.
template <class T> void append(std::vector<uint8_t>& bytes, const T& value)
{
    const size_t end = bytes.size();
    bytes.resize(end + sizeof value);
    // Appends the value's in-memory bytes to the end of the buffer.
    std::memcpy(bytes.data() + end, &value, sizeof value);
}

template <class T> bool readWhole(CFile& file, T& value)
{
    // A short read counts as failure, so a file cut mid-record yields false rather than a partial
    // record.
    return file.read(&value, uint32_t(sizeof value)) == sizeof value;
}

} // namespace

int CModelBase::collectPhysicsObjects(Kavro::ISceneFrame* frame, PhysicsCollection& collection)
{
    // Depth first without recursion: a frame chain from a file can be deep.
    std::vector<Kavro::ISceneFrame*> pending;
    if (frame)
        pending.push_back(frame);
    while (!pending.empty())
    {
        Kavro::ISceneFrame* current = pending.back();
        pending.pop_back();
        // Frames without a library body, or whose body has no user pointer, add nothing, but their
        // children are still walked.
        if (const auto physics = Kavro::Ref<Kavro::IPhysicsRigidBody>::adopt(current->getRigidBody()))
        {
            // Every user pointer the engine sets on a library body is the CRigidBody that made it.
            if (auto* body = static_cast<CRigidBody*>(physics->getUserPointer()))
            {
                collection.bodies.emplace_back(current, body);
                const std::vector<CJoint*> joints = body->getJointList();
                collection.joints.insert(collection.joints.end(), joints.begin(), joints.end());
            }
        }
        // Children are pushed last to first, so child 0 is popped next: children A, B, C are
        // pushed C, B, A, and A is visited first.
        for (int child = current->getChildCount() - 1; child >= 0; --child)
            if (Kavro::ISceneFrame* next = current->getChild(child))
                pending.push_back(next);
    }
    return 0;
}

int CModelBase::exportPhysicsSetting(const char* rootFrameName, const char* path)
{
    if (!rootFrameName || !path || !modelResource)
        return -1;
    Kavro::ISceneFrame* root = modelResource->findFrame(rootFrameName);
    const Vector3D s = scale.value;
    // Sizes and positions are stored divided by the scale.
    if (!root || s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
        return -1;
    PhysicsCollection collection;
    collectPhysicsObjects(root, collection);

    // The layout is the 4-byte magic, the 32-byte version, a u32 body count, the body records, a
    // u32 joint count and the joint records.
    std::vector<uint8_t> bytes(PhysicsMagic, PhysicsMagic + 4);
    // The array is zero-filled after "1.00"; import reads this field but does not check it.
    const char version[PhysicsVersionSize] = "1.00";
    append(bytes, version);
    append(bytes, uint32_t(collection.bodies.size()));
    for (const auto& [frame, body] : collection.bodies)
    {
        RigidBodyRecord record;
        zeroFill(record);
        body->exportSetting(frame, s, record);
        append(bytes, record);
    }
    append(bytes, uint32_t(collection.joints.size()));
    for (CJoint* joint : collection.joints)
    {
        JointRecord record;
        zeroFill(record);
        joint->exportSetting(s, record);
        append(bytes, record);
    }

    CFile file(getServices());
    if (file.open(path, 0, 1, 0) < 0)
        return -3;
    // A failed write makes the close refuse to replace the old file.
    const bool written = file.write(bytes.data(), uint32_t(bytes.size())) == bytes.size();
    // Returns -3 when either the write was short or the close failed.
    return file.close() < 0 || !written ? -3 : 0;
}

void CModelBase::importBody(const RigidBodyRecord& record, const char* groupName, int32_t worldId)
{
    // Records whose frame is not in the resource are skipped.
    Kavro::ISceneFrame* frame = modelResource->findFrame(getRecordName(record.frameName).c_str());
    if (!frame)
        return;
    const Vector3D s = scale.value;
    // The scaling product leaves the stored fourth row unchanged, so the translation is scaled
    // separately: with s.x 2, a stored _41 of 0.5 becomes 1.0.
    Matrix4x4 matrix = Matrix4x4::GetScaling(s.x, s.y, s.z) * record.matrix;
    matrix._41 *= s.x;
    matrix._42 *= s.y;
    matrix._43 *= s.z;

    const std::string name = getRecordName(record.name);
    // The new body's first reference is held by body, so an early return releases it.
    auto body = Kavro::Ref<CRigidBody>::adopt(new CRigidBody(getServices(), name));
    // Without a library body there is nothing to attach (attaching null would detach what the frame holds).
    if (body->importSetting(s, record, worldId) < 0 || !body->getBody())
        return;
    body->setGroupName(groupName ? groupName : "");
    Kavro::IPhysicsRigidBody* physics = body->getBody();
    // These coefficients are applied after importSetting, so the record's values are the ones that
    // take effect.
    physics->setFrictionalCoefficient(record.friction);
    physics->setRestitutionCoefficient(record.restitution);
    physics->setEnableGravity(int(record.gravity));
    physics->setLinearDamping(record.linearDamping);
    physics->setAngularDamping(record.angularDamping);

    if (const auto old = physicsObjects.find(name); old != physicsObjects.end())
        removePhysicsObject(old);
    frame->attachRigidBodyWithMatrix(physics, matrix, int(record.attachFlag1), int(record.attachFlag2),
                                     int(record.attachFlag3));
    // The map entry holds one reference on the frame; body.detach hands over the body's reference,
    // and removePhysicsObject releases both.
    frame->addRef();
    physicsObjects[name] = {frame, body.detach()};
}

void CModelBase::importJoint(const JointRecord& record)
{
    // Both bodies are looked up by name among all stored bodies, earlier imports included; a joint
    // missing either one is skipped.
    const auto a = physicsObjects.find(getRecordName(record.bodyAName));
    const auto b = physicsObjects.find(getRecordName(record.bodyBName));
    if (a == physicsObjects.end() || b == physicsObjects.end())
        return;
    a->second.body->importJointSetting(b->second.body, scale.value, record);
}

int CModelBase::importPhysicsSetting(const char* path, const char* groupName, const int32_t& worldId)
{
    if (!modelResource)
        return -1;
    CFile file(getServices());
    if (!path || file.open(path, 0, 0, 0) < 0)
        return -3;
    char magic[4] = {};
    if (!readWhole(file, magic) || std::memcmp(magic, PhysicsMagic, 4) != 0)
    {
        file.close();
        return -2;
    }
    // The counts come from the file: records are read one at a time until either count or the file ends,
    // each built as it is read, so a cut file keeps everything whole before the cut.
    char version[PhysicsVersionSize];
    uint32_t count = 0;
    bool whole = readWhole(file, version) && readWhole(file, count);
    // Reading stops at the first short record: a count of 5 with 3 whole records in the file
    // imports 3 bodies, reads no joints and still returns 0.
    for (uint32_t i = 0; whole && i < count; ++i)
    {
        RigidBodyRecord record;
        if ((whole = readWhole(file, record)))
            importBody(record, groupName, worldId);
    }
    // The joint count is read only if the body section was read whole.
    whole = whole && readWhole(file, count);
    for (uint32_t i = 0; whole && i < count; ++i)
    {
        JointRecord record;
        if ((whole = readWhole(file, record)))
            importJoint(record);
    }
    file.close();

    if (sceneModel)
        sceneModel->applyTransform(1);
    // Collision is switched on for every stored body, including bodies from earlier imports.
    for (auto& [name, object] : physicsObjects)
        if (Kavro::IPhysicsRigidBody* physics = object.body->getBody())
            physics->setEnableCollision(1);
    return 0;
}

} // namespace Orvane
