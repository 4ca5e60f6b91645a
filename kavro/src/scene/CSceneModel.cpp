/*
 * Poses and draws one scene model of a model resource. Motion state is kept per resource motion
 * and made on first use by state(); poseFrames lays the playing motions over the rest pose in
 * layer-then-start order, composes each frame's world matrix down the frame list, lets simulated
 * rigid bodies place their frames and then drives the other coupled bodies from their frames.
 * Per-mesh material, visibility and draw-to-end state live in meshes_ keyed by mesh id, so meshes
 * shared with the resource keep this model's settings apart. posedMeshes combines them with frame
 * matrices, skin palettes and morph weights for submit and for the line hit tests; most setters
 * only mark pending_, which flushPendingUpdate turns into one pose with physics.
 */
#include "scene/CSceneModel.h"

#include "render/CSceneRenderer.h"
#include "scene/CSceneManager.h"

#include <kavro/IPhysicsRigidBody.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

namespace Kavro
{

namespace
{

// Which way a coupled body and its frame move each other (the frame's three attachment flags).
struct Coupling
{
    bool bodyMovesFrame; // flag 1: with physics on and not kinematic, the simulated body places its frame
    bool rotationOnly;   // flag 2: the frame then takes only the body's orientation
    bool uncoupled;      // flag 3: neither moves the other
};

Coupling couplingOf(CSceneFrame& frame)
{
    return {frame.getRigidBodyFlag1() != 0, frame.getRigidBodyFlag2() != 0, frame.getRigidBodyFlag3() != 0};
}

// Rotation rows with the position in the translation row (_41 to _43), the same layout
// CSceneFrame::attachRigidBody builds.
Matrix4x4 bodyPlacement(IPhysicsRigidBody& body)
{
    Matrix4x4 m = body.getRotation();
    const Vector3D at = body.getPosition();
    m._41 = at.x, m._42 = at.y, m._43 = at.z;
    return m;
}

// The length of the first three entries of row r: the scale along that axis in row-vector
// matrices.
float rowLength(const Matrix4x4& m, int r)
{
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Segment-triangle crossing (both faces): the fraction along the segment, if it crosses.
std::optional<float> crossing(const Vector3D& from, const Vector3D& direction, const Vector3D& a, const Vector3D& b,
                              const Vector3D& c)
{
    // u and v are barycentric coordinates of the crossing point on the triangle and t is measured
    // in multiples of direction; only t in 0..1 is accepted.
    const Vector3D e1 = b - a, e2 = c - a;
    const Vector3D p = direction.Cross(e2);
    const float det = e1.Dot(p);
    // A near-zero determinant means the segment runs parallel to the triangle's plane; its sign is
    // never checked, so both faces count.
    if (std::fabs(det) < 1e-12f)
        return std::nullopt;
    const float inv = 1.0f / det;
    const Vector3D s = from - a;
    const float u = s.Dot(p) * inv;
    if (u < 0.0f || u > 1.0f)
        return std::nullopt;
    const Vector3D q = s.Cross(e1);
    const float v = direction.Dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return std::nullopt;
    const float t = e2.Dot(q) * inv;
    if (t < 0.0f || t > 1.0f)
        return std::nullopt;
    return t;
}

float fadeLengthOf(float blendRate)
{
    // Example: a rate of 0.5 gives half of CrossFadeMilliseconds; rates outside 0..1 are clamped
    // first.
    return std::clamp(blendRate, 0.0f, 1.0f) * CSceneModel::CrossFadeMilliseconds;
}

} // namespace

CSceneModel::CSceneModel(CSceneManager* scene, CModelResource* resource) : scene_(scene), resource_(resource)
{
    // Registering lets the scene accept this model in addSceneNode.
    scene_->registerDrawable(this);
    for (const ModelFrameData& frame : resource_->frameData())
        restPose_.push_back(FramePose::FromMatrix(frame.local));
    pose_ = restPose_;
    // No frame counts as animated until a motion is posed.
    animated_.assign(restPose_.size(), false);
    // A new scene model starts from the resource's material state as it is now.
    for (const auto& mesh : resource_->meshes())
        meshState(*mesh);
}

CSceneModel::~CSceneModel()
{
    scene_->unregisterDrawable(this);
}

void CSceneModel::submit(CSceneRenderer& renderer)
{
    // Meshes hidden by the resource or by this model are not handed to the renderer.
    for (const PosedMesh& mesh : posedMeshes())
        if (mesh.visible)
            renderer.addMesh(mesh);
}

int CSceneModel::setWorldMatrix(const Matrix4x4& world)
{
    world_ = world;
    // The new world shows only after the next applyTransform or flushPendingUpdate.
    pending_ = true;
    return 0;
}

int CSceneModel::applyTransform(int physics)
{
    poseFrames(physics != 0);
    pending_ = false;
    return 0;
}

int CSceneModel::flushPendingUpdate(uint32_t)
{
    // Changes since the last pose are applied once, with physics.
    if (pending_)
        applyTransform(1);
    return 0;
}

int CSceneModel::setTimeScale(float scale)
{
    // Kept only: the milliseconds advanceMotion gets are already scaled by the caller.
    timeScale_ = scale;
    return 0;
}

CSceneModel::MotionState* CSceneModel::state(int motion)
{
    // Motions are addressed by their index in the resource's current list.
    const auto& motions = resource_->motions();
    if (motion < 0 || size_t(motion) >= motions.size())
        return nullptr;
    const auto& named = motions[size_t(motion)];
    // States are matched by the shared motion pointer, so a motion reloaded under the same name is
    // a new pointer and gets a fresh state.
    for (MotionState& s : motions_)
        if (s.motion == named)
            return &s;
    MotionState s;
    s.motion = named;
    // Speed starts at the clip's frame rate in frames per second; advanceMotion multiplies
    // milliseconds by it and divides by 1000.
    s.speed = named->clip.frameRate;
    for (const MotionTrack& track : named->clip.tracks)
        s.trackFrames.push_back(resource_->findFrameIndex(track.frame));
    motions_.push_back(std::move(s));
    // The pointer stays valid only until the next state is added to motions_.
    return &motions_.back();
}

const FramePose* CSceneModel::fadeSource(const MotionState& s, size_t f, size_t frameCount)
{
    // A fade source exists only when the snapshot was taken with the current frame count and the
    // frame was animated at that time.
    const bool kept = s.from.size() == frameCount && s.fromPosed.size() == frameCount;
    return kept && f < frameCount && s.fromPosed[f] ? &s.from[f] : nullptr;
}

int CSceneModel::getMotionName(int motion, char* buffer, int size)
{
    const auto& motions = resource_->motions();
    return motion >= 0 && size_t(motion) < motions.size() ? WriteName(motions[size_t(motion)]->name, buffer, size)
                                                          : -1;
}

int CSceneModel::findMotion(const char* name)
{
    const auto& motions = resource_->motions();
    // A null name is never found.
    for (size_t i = 0; name && i < motions.size(); ++i)
        if (motions[i]->name == name)
            return int(i);
    return -1;
}

int CSceneModel::attachMotion(int motion)
{
    MotionState* s = state(motion);
    if (!s)
        return -1;
    ++s->attached;
    return 0;
}

int CSceneModel::detachMotion(int motion)
{
    MotionState* s = state(motion);
    // More detaches than attaches are refused.
    if (!s || s->attached == 0)
        return -1;
    // A motion no layer holds any more stops shaping the pose.
    if (--s->attached == 0)
        s->playing = false;
    return 0;
}

int CSceneModel::startMotion(int motion)
{
    MotionState* s = state(motion);
    if (!s)
        return -1;
    s->playing = true;
    s->frame = 0.0f;
    // Each start takes a larger order, so among motions of one layer the latest started is applied
    // last.
    s->order = nextOrder_++;
    s->fadeMs = 0.0f;
    s->fadeLength = fadeLengthOf(blendRate_);
    if (s->fadeLength > 0.0f)
        s->from = pose_, s->fromPosed = animated_;
    pending_ = true;
    return 0;
}

int CSceneModel::setMotionLayer(int motion, int layer)
{
    MotionState* s = state(motion);
    if (!s)
        return -1;
    // Only a change of layer needs a new pose.
    if (s->layer != layer)
        pending_ = true;
    s->layer = layer;
    return 0;
}

int CSceneModel::resumeMotion(int motion)
{
    MotionState* s = state(motion);
    if (!s)
        return -1;
    // Order 0 means never started, so resume cannot start a motion that was never started.
    s->playing = s->order != 0;
    return 0;
}

int CSceneModel::advanceMotion(int motion, float milliseconds)
{
    MotionState* s = state(motion);
    // Written as !(milliseconds >= 0) so NaN is refused along with negatives.
    if (!s || !s->playing || !(milliseconds >= 0.0f))
        return -1;
    s->fadeMs += milliseconds;
    // Example: 500 ms at 30 frames per second advances 15 frames.
    s->frame += milliseconds * s->speed / 1000.0f;
    const float last = lastFrame(*s);
    if (s->frame > last)
        s->frame = s->loop && last > 0.0f ? std::fmod(s->frame, last) : last;
    pending_ = true;
    return 0;
}

int CSceneModel::setMotionBlendRate(float rate)
{
    blendRate_ = rate;
    // A fade under way is cut to the new rate's length, so rate 0 shows the motions' own pose at once.
    const float length = fadeLengthOf(rate);
    for (MotionState& s : motions_)
        if (s.fadeLength > length)
            s.fadeLength = length, pending_ = true;
    return 0;
}

int CSceneModel::setMotionFrameTime(int motion, float milliseconds)
{
    MotionState* s = state(motion);
    if (!s || !std::isfinite(milliseconds))
        return -1;
    // Time is turned into frames at the clip's rate, not the set speed: 1000 ms at 30 frames per
    // second is frame 30, then clamped to 0..last.
    s->frame = std::clamp(milliseconds * s->motion->clip.frameRate / 1000.0f, 0.0f, lastFrame(*s));
    pending_ = true;
    return 0;
}

int CSceneModel::setMotionLoop(int motion, int loop)
{
    MotionState* s = state(motion);
    if (!s)
        return -1;
    s->loop = loop != 0;
    return 0;
}

int CSceneModel::setMotionSpeed(int motion, float speed)
{
    MotionState* s = state(motion);
    if (!s || !std::isfinite(speed))
        return -1;
    // A negative speed is stored as 0, which holds the frame still.
    s->speed = std::max(speed, 0.0f);
    return 0;
}

int CSceneModel::isMotionEnd(int motion)
{
    MotionState* s = state(motion);
    // A looping motion never reports its end.
    return s && !s->loop && s->frame >= lastFrame(*s) ? 1 : 0;
}

int CSceneModel::getMotionFrame(int motion)
{
    MotionState* s = state(motion);
    return s ? int(std::floor(s->frame)) : 0;
}

float CSceneModel::getMotionFrameTime(int motion, int)
{
    MotionState* s = state(motion);
    // Uses the clip's rate, so it gives the position in the clip regardless of the playing speed.
    return s ? s->frame * 1000.0f / s->motion->clip.frameRate : 0.0f;
}

float CSceneModel::getMotionMaxFrameTime(int motion)
{
    MotionState* s = state(motion);
    return s ? lastFrame(*s) * 1000.0f / s->motion->clip.frameRate : 0.0f;
}

float CSceneModel::getMotionOriginalSpeed(int motion)
{
    MotionState* s = state(motion);
    return s ? s->motion->clip.frameRate : 0.0f;
}

int CSceneModel::resetPose()
{
    // Every motion stops and is fully detached, and the frames go to rest without physics.
    for (MotionState& s : motions_)
        s.playing = false, s.attached = 0;
    poseFrames(false);
    pending_ = false;
    return 0;
}

void CSceneModel::poseFrames(bool physics)
{
    const auto& data = resource_->frameData();
    const size_t n = data.size();
    // Each pose starts from rest, so it depends only on the motions playing now.
    pose_ = restPose_;
    animated_.assign(n, false);
    frameWeights_.assign(n, {});
    // Motions the resource no longer holds (erased or replaced) stop shaping the pose.
    const auto& live = resource_->motions();
    playing_.clear();
    for (const MotionState& s : motions_)
        if (s.playing && std::find(live.begin(), live.end(), s.motion) != live.end())
            playing_.push_back(&s);
    // Sorted by layer, then start order: later entries overwrite what earlier ones wrote for the
    // same frame.
    std::sort(playing_.begin(), playing_.end(),
              [](auto* a, auto* b) { return std::tie(a->layer, a->order) < std::tie(b->layer, b->order); });
    for (const MotionState* s : playing_)
    {
        // The weight rises from 0 to 1 over the fade: 100 ms into a 400 ms fade gives 0.25.
        const float weight = s->fadeLength > 0.0f ? std::min(s->fadeMs / s->fadeLength, 1.0f) : 1.0f;
        for (size_t t = 0; t < s->trackFrames.size(); ++t)
        {
            const int f = s->trackFrames[t];
            if (f < 0)
                continue;
            const MotionTrack& track = s->motion->clip.tracks[t];
            poseWeights(track.weights, s->frame, weight, frameWeights_[size_t(f)]);
            // Sampling starts from what earlier motions left for this frame.
            FramePose sampled = pose_[size_t(f)];
            SampleTrack(track, s->frame, sampled);
            const FramePose* from = weight < 1.0f ? fadeSource(*s, size_t(f), n) : nullptr;
            if (from)
                sampled = FramePose::Blend(*from, sampled, weight);
            pose_[size_t(f)] = sampled;
            animated_[size_t(f)] = true;
        }
    }
    std::vector<Matrix4x4>& world = frameWorld_;
    world.resize(n);
    for (size_t f = 0; f < n; ++f)
    {
        // Parents are read from world as filled earlier in this loop, so each parent must come
        // before its children in the frame data.
        const Matrix4x4& parentWorld = data[f].parent >= 0 ? world[size_t(data[f].parent)] : world_;
        Matrix4x4 local = animated_[f] ? pose_[f].matrix() : data[f].local;
        // Row-vector order: local, then the parent's world.
        world[f] = local * parentWorld;
        CSceneFrame* frame = resource_->frame(f);
        IPhysicsRigidBody* body = frame->body();
        const Coupling coupling = body ? couplingOf(*frame) : Coupling{};
        if (physics && body && physicsEnabled_ && !kinematic_ && coupling.bodyMovesFrame && !coupling.uncoupled)
        {
            // The simulated body places the frame (and with it the frame's children), keeping the frame's scale.
            Matrix4x4 placed = frame->getRigidBodyMatrix().Inverse() * bodyPlacement(*body);
            // Each row is rescaled to the animated frame's length: a body row of length 1 against
            // a frame row of length 2 is doubled.
            for (int r = 0; r < 3; ++r)
            {
                const float have = rowLength(placed, r), want = rowLength(world[f], r);
                for (int c = 0; c < 3 && have > 0.0f; ++c)
                    placed.m[r][c] *= want / have;
            }
            // Only the orientation comes from the body; the position stays the animated one.
            if (coupling.rotationOnly)
                placed._41 = world[f]._41, placed._42 = world[f]._42, placed._43 = world[f]._43;
            world[f] = placed;
            // The local matrix is recomputed so the frame reports one consistent with its new
            // world.
            local = placed * parentWorld.Inverse();
        }
        frame->pose(local, world[f]);
    }
    if (physics)
        driveBodies(world);
}

// Bodies the frames drive: every coupled body while physics is off or kinematic, else those not set to move
// their frames.
void CSceneModel::driveBodies(const std::vector<Matrix4x4>& world)
{
    for (size_t f = 0; f < world.size(); ++f)
    {
        CSceneFrame* frame = resource_->frame(f);
        IPhysicsRigidBody* body = frame->body();
        const Coupling coupling = couplingOf(*frame);
        if (!body || coupling.uncoupled)
            continue;
        // The frame drives the body unless physics is on, not kinematic and the body is set to
        // move its frame.
        const bool driven = !(physicsEnabled_ && !kinematic_ && coupling.bodyMovesFrame);
        // A body the frame drives is kinematic to the simulation; one that moves its frame is simulated.
        frame->drive(driven);
        if (driven)
            body->setTransform(frame->getRigidBodyMatrix() * world[f]);
    }
}

int CSceneModel::enablePhysics(int enable)
{
    physicsEnabled_ = enable != 0;
    pending_ = true;
    return 0;
}

int CSceneModel::setPhysicsKinematic(int kinematic)
{
    kinematic_ = kinematic != 0;
    pending_ = true;
    return 0;
}

int CSceneModel::resetPhysics()
{
    for (size_t f = 0; f < resource_->frameData().size(); ++f)
    {
        CSceneFrame* frame = resource_->frame(f);
        IPhysicsRigidBody* body = frame->body();
        if (!body || couplingOf(*frame).uncoupled)
            continue;
        // reset stops the body and puts it back where it was made; the frame then places it.
        body->reset();
        // Placed from the frame's current world, which the last pose set.
        body->setTransform(frame->getRigidBodyMatrix() * frame->getWorldMatrix());
    }
    return 0;
}

CSceneModel::MeshState& CSceneModel::meshState(const ModelMesh& mesh)
{
    // A new state copies the mesh's flag and material states once; later calls return the same
    // state.
    auto [it, added] = meshes_.try_emplace(mesh.id);
    if (added)
    {
        it->second.materialFlag = mesh.materialFlag;
        for (const ModelMaterial& material : mesh.materials)
            it->second.materials.push_back(material.state);
    }
    return it->second;
}

void CSceneModel::forgetErasedMeshes()
{
    // Every mesh of the resource has its state by now: more states than meshes means some were erased.
    if (meshes_.size() <= resource_->meshes().size())
        return;
    std::set<uint32_t> held;
    for (const auto& mesh : resource_->meshes())
        held.insert(mesh->id);
    // States of meshes the resource no longer holds are dropped.
    std::erase_if(meshes_, [&](const auto& state) { return !held.contains(state.first); });
}

int CSceneModel::visitMaterials(const char* scope, const char* mesh, const char* material, const Visit& visit)
{
    int count = 0;
    for (const auto& m : resource_->meshes())
    {
        if (!matches(scope, m->file) || !matches(mesh, m->name))
            continue;
        MeshState& s = meshState(*m);
        // Bounded by both sizes, so materials beyond what the state copied are not visited.
        for (size_t k = 0; k < m->materials.size() && k < s.materials.size(); ++k)
            if (matches(material, m->materials[k].name))
                visit(s.materials[k]), ++count;
    }
    return count;
}

int CSceneModel::setColorUVOffset(const char* mesh, const char* material, const float* offset)
{
    if (!offset)
        return -1;
    return visitMaterials(nullptr, mesh, material, [&](MaterialState& s) {
               s.colorUVOffset[0] = offset[0], s.colorUVOffset[1] = offset[1];
           }) > 0 ? 0 : -1;
}

int CSceneModel::setBumpUVOffset(const char* mesh, const char* material, const float* offset)
{
    if (!offset)
        return -1;
    return visitMaterials(nullptr, mesh, material, [&](MaterialState& s) {
               s.bumpUVOffset[0] = offset[0], s.bumpUVOffset[1] = offset[1];
           }) > 0 ? 0 : -1;
}

int CSceneModel::setExtraUVOffset(const char* mesh, const char* material, const float* offset)
{
    if (!offset)
        return -1;
    return visitMaterials(nullptr, mesh, material, [&](MaterialState& s) {
               s.extraUVOffset[0] = offset[0], s.extraUVOffset[1] = offset[1];
           }) > 0 ? 0 : -1;
}

int CSceneModel::setMaterialFog(const char* mesh, const char* material, int enable)
{
    return visitMaterials(nullptr, mesh, material, [&](MaterialState& s) { s.fog = enable != 0; }) > 0 ? 0 : -1;
}

int CSceneModel::setMeshMaterialFlag(const char* mesh, int flag)
{
    int count = 0;
    for (const auto& m : resource_->meshes())
        if (matches(mesh, m->name))
            meshState(*m).materialFlag = flag, ++count;
    return count > 0 ? 0 : -1;
}

int CSceneModel::setFileMeshVisible(const char* file, const char* mesh, int visible)
{
    int count = 0;
    for (const auto& m : resource_->meshes())
        if (matches(file, m->file) && matches(mesh, m->name))
            meshState(*m).visible = visible != 0, ++count;
    return count > 0 ? 0 : -1;
}

int CSceneModel::setMeshDrawToEnd(const char* file, const char* mesh)
{
    int count = 0;
    for (const auto& m : resource_->meshes())
        if (matches(file, m->file) && matches(mesh, m->name))
            meshState(*m).drawToEnd = nextOrder_++, ++count;
    return count > 0 ? 0 : -1;
}

bool CSceneModel::hasMorph(const char* name) const
{
    for (const auto& m : resource_->meshes())
        for (const ModelMorphTarget& t : m->morphs)
            if (t.name == name)
                return true;
    return false;
}

int CSceneModel::setMorph(const char* channel, int target, const char* morph)
{
    // Each channel has two targets, 0 and 1.
    if (!channel || (target != 0 && target != 1))
        return -1;
    // An empty name leaves the target empty; a name no mesh has is refused and changes nothing.
    if (morph && *morph && !hasMorph(morph))
        return -1;
    // The channel is made on first use.
    channels_[channel].targets[target] = morph ? morph : "";
    return 0;
}

int CSceneModel::setMorphWeight(const char* channel, int, int, float weight)
{
    if (!channel || !std::isfinite(weight))
        return -1;
    const auto found = channels_.find(channel);
    // A weight is only set on a channel that setMorph has made.
    if (found == channels_.end())
        return -1;
    found->second.weight = weight;
    return 0;
}

int CSceneModel::getMorphNum(const char* name)
{
    int count = 0;
    for (const auto& m : resource_->meshes())
        if (matches(name, m->name))
            count += int(m->morphs.size());
    return count;
}

int CSceneModel::getMorphName(const char* name, int index, char* buffer, int size)
{
    for (const auto& m : resource_->meshes())
    {
        if (!matches(name, m->name))
            continue;
        // The index runs across matching meshes: with 3 and then 2 morphs, index 4 names the
        // second mesh's index 1.
        if (index >= 0 && size_t(index) < m->morphs.size())
            return WriteName(m->morphs[size_t(index)].name, buffer, size);
        index -= int(m->morphs.size());
    }
    return -1;
}

int CSceneModel::setFaceEffect(const char* part, const char* effect, const float* value)
{
    if (!part)
        return -1;
    // A missing effect name or value removes the part's effect.
    if (!effect || !*effect || !value)
        faceEffects_.erase(part);
    else
        faceEffects_[part] = {effect, *value};
    return 0;
}

void CSceneModel::poseWeights(const MotionWeights& curve, float frame, float weight, std::vector<float>& weights)
{
    // Without sampled weights the weights are left as they were.
    if (!SampleWeights(curve, frame, sampledWeights_))
        return;
    // While fading, weights move toward the sample by the fade weight; otherwise or if the counts
    // differ, the sample replaces them.
    if (weight < 1.0f && weights.size() == sampledWeights_.size())
        for (size_t k = 0; k < weights.size(); ++k)
            weights[k] += (sampledWeights_[k] - weights[k]) * weight;
    else
        weights = sampledWeights_;
}

std::vector<float> CSceneModel::morphWeights(const ModelMesh& mesh) const
{
    // At rest each target has its default weight, which a motion's weights (for the model file's targets, in
    // their order) replace; a target that a channel or face effect names takes what they give instead.
    std::vector<float> weights(mesh.morphs.size(), 0.0f);
    const std::vector<float>* animated =
        mesh.frame >= 0 && size_t(mesh.frame) < frameWeights_.size() ? &frameWeights_[size_t(mesh.frame)] : nullptr;
    // fromFile counts only the model file's own targets, so a motion's k-th weight goes to the
    // k-th of them and loaded targets keep their defaults.
    for (size_t t = 0, fromFile = 0; t < mesh.morphs.size(); ++t)
    {
        weights[t] = mesh.morphs[t].defaultWeight;
        if (mesh.morphs[t].loaded)
            continue;
        if (animated && fromFile < animated->size())
            weights[t] = (*animated)[fromFile];
        ++fromFile;
    }
    std::vector<bool> driven(mesh.morphs.size(), false);
    const auto add = [&](const std::string& name, float w) {
        for (size_t t = 0; t < mesh.morphs.size(); ++t)
            if (mesh.morphs[t].name == name)
            {
                // The first driver replaces the weight; later ones add to it: a channel giving 0.3
                // and a face effect giving 0.5 make 0.8.
                weights[t] = (driven[t] ? weights[t] : 0.0f) + w;
                driven[t] = true;
            }
    };
    for (const auto& [name, channel] : channels_)
    {
        // A channel splits its weight: 0.25 gives target 0 the value 0.75 and target 1 the value
        // 0.25.
        if (!channel.targets[0].empty())
            add(channel.targets[0], 1.0f - channel.weight);
        if (!channel.targets[1].empty())
            add(channel.targets[1], channel.weight);
    }
    for (const auto& [part, effect] : faceEffects_)
        add(effect.effect, effect.value);
    return weights;
}

std::vector<PosedMesh> CSceneModel::posedMeshes()
{
    std::vector<std::pair<uint64_t, PosedMesh>> ordered;
    const size_t frameCount = resource_->frameData().size();
    const auto frameWorld = [&](int frame) {
        // A mesh with no frame, or a frame out of range, is placed by the model's world.
        return frame >= 0 && size_t(frame) < frameCount ? resource_->frame(size_t(frame))->getWorldMatrix() : world_;
    };
    for (const auto& mesh : resource_->meshes())
    {
        MeshState& s = meshState(*mesh);
        PosedMesh posed;
        posed.mesh = mesh;
        posed.world = frameWorld(mesh->frame);
        if (mesh->skin >= 0 && size_t(mesh->skin) < resource_->skins().size())
        {
            const ModelSkin& skin = resource_->skins()[size_t(mesh->skin)];
            for (size_t j = 0; j < skin.joints.size(); ++j)
                posed.palette.push_back(skin.inverseBind[j] * frameWorld(skin.joints[j]));
        }
        posed.morphWeights = morphWeights(*mesh);
        posed.materials = &s.materials;
        posed.visible = mesh->visible && s.visible;
        posed.drawToEnd = s.drawToEnd != 0 || mesh->drawToEnd;
        // The key is 0 for unmarked meshes; the stable sort keeps resource order among equals and
        // puts marked meshes last, in the order they were marked.
        ordered.emplace_back(s.drawToEnd, std::move(posed));
    }
    // By this point the loop has given every current mesh a state, which forgetErasedMeshes relies
    // on.
    forgetErasedMeshes();
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PosedMesh> out;
    for (auto& [order, posed] : ordered)
        out.push_back(std::move(posed));
    return out;
}

namespace
{

// Where the renderer draws a skinned vertex: its joints' positions weighted and divided by the total weight
// (weights need not sum to 1); a vertex without weight stays where the mesh's frame puts it.
Vector3D skinned(const Vector3D& p, const ModelVertex& v, const PosedMesh& posed)
{
    Vector3D sum;
    float total = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        total += v.weights[k];
        // A joint beyond the palette adds nothing but its weight still counts in the total.
        if (v.weights[k] != 0.0f && v.joints[k] < posed.palette.size())
            sum += p.Transform(posed.palette[v.joints[k]]) * v.weights[k];
    }
    return total > 0.0f ? sum * (1.0f / total) : p.Transform(posed.world);
}

} // namespace

std::optional<float> CSceneModel::hitLine(const char* name, const CLine3D& line, std::string* hitMesh)
{
    std::optional<float> nearest;
    const Vector3D direction = line.GetDirection();
    for (const PosedMesh& posed : posedMeshes())
    {
        const ModelMesh& mesh = *posed.mesh;
        // A null or empty name tests every visible mesh.
        if (!posed.visible || (name && *name && mesh.name != name))
            continue;
        std::vector<Vector3D> points(mesh.vertices.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            const ModelVertex& v = mesh.vertices[i];
            Vector3D p = v.position;
            for (size_t t = 0; t < mesh.morphs.size(); ++t)
                if (posed.morphWeights[t] != 0.0f && i < mesh.morphs[t].positions.size())
                    p += mesh.morphs[t].positions[i] * posed.morphWeights[t];
            points[i] = posed.palette.empty() ? p.Transform(posed.world) : skinned(p, v, posed);
        }
        const std::vector<uint32_t> indices = mesh.indices.widened();
        // Indices are read as triangle lists, three at a time.
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
        {
            const auto t = crossing(line.start, direction, points[indices[i]], points[indices[i + 1]],
                                    points[indices[i + 2]]);
            // The smallest t is kept: the crossing nearest to the line's start.
            if (t && (!nearest || *t < *nearest))
            {
                nearest = t;
                if (hitMesh)
                    *hitMesh = mesh.name;
            }
        }
    }
    return nearest;
}

int CSceneModel::checkHitCollisionLine(const char* name, const CLine3D& line)
{
    return hitLine(name, line, nullptr) ? 1 : 0;
}

int CSceneModel::checkSortHitCollisionLine(Vector3D* hit, const CLine3D& line, char* name, int size)
{
    std::string mesh;
    const auto t = hitLine(nullptr, line, &mesh);
    if (!t)
        return 0;
    if (hit)
        *hit = line.GetPoint(*t);
    // The mesh name is written only when there is room for it.
    if (name && size > 0)
        WriteName(mesh, name, size);
    return 1;
}

} // namespace Kavro
