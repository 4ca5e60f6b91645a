/*
 * Adds a face, face actions, a voice and named frames to a model. advanceTime steps the face's
 * sequence, the voice-driven mouth, the face change and optional weight overrides, then the model,
 * then the face actions. render updates the face and its actions after the model's own render.
 * save and load wrap the face's data in a header holding the record's end offset, so a failed load
 * can still seek past the record. Frames are stored by role name and looked up again whenever the
 * resource or the scene model changes.
 */
#include "model/CModelCharacter.h"

#include "core/CFile.h"
#include "core/Services.h"
#include "curve/CurveClock.h"
#include "model/CModelFace.h"
#include "model/CModelFaceActionManager.h"
#include "sound/CSound.h"

#include <kavro/ISceneFrame.h>
#include <kavro/ISceneModel.h>

#include <algorithm>

namespace Orvane
{

namespace
{

// The model's step in milliseconds, as the model's own time step takes it.
float sequenceStep(const Services* services, float timeScale)
{
    if (!services)
        return 0.0f;
    // The step is timeScale × frameSpeed × MillisecondsPerFrame, kept between 0 and the frame cap;
    // a negative cap makes every step 0, and a negative time scale gives 0.
    const float dt = timeScale * services->frameSpeed * MillisecondsPerFrame;
    return std::clamp(dt, 0.0f, std::max(services->frameTimeCap, 0.0f));
}

} // namespace

CModelCharacter::CModelCharacter(Services* services, const std::string& name) : CModel(services, name)
{
    // The action manager is made once and lives with the character; the face is replaced whenever
    // a resource is set or loaded.
    faceActions = Kavro::Ref<CModelFaceActionManager>::adopt(new CModelFaceActionManager(this));
}

CModelCharacter::~CModelCharacter() = default;

// ---- Model operations

int CModelCharacter::render()
{
    CModel::render();
    if (face)
        face->update();
    faceActions->update();
    return 0;
}

int CModelCharacter::advanceTime(const Kavro::Matrix4x4* matrix)
{
    if (face)
    {
        CAddFace* sequence = face->getSequence();
        // Sequence time advances only while queued entries remain.
        if (sequence->index < sequence->count)
            face->sequenceTime += sequenceStep(getServices(), timeScale);
        // The next sequence entry is taken only when no face change is running.
        if (!face->isChanging())
            face->stepFaceSequence();
        // The mouth follows the voice pulse only while the voice plays unpaused; otherwise 0 is
        // passed.
        const bool speaking = voice && voice->isPlaying() != 0 && voice->isPaused() == 0;
        face->stepVoiceMouth(speaking ? voice->getPulse() : 0.0f);
        face->stepChange();
        // The weight overrides are set after stepChange, so they replace the weights from this
        // frame's face steps.
        if (mouseWeightEnable)
            face->setMouthWeight(mouseWeight);
        if (eyeWeightEnable)
            face->setEyeWeight(eyeWeight);
    }
    // The face steps come before the model step, and the face actions come after it.
    CModel::advanceTime(matrix);
    faceActions->step(getServices());
    return 0;
}

void CModelCharacter::setTimeScale(float scale)
{
    CModel::setTimeScale(scale);
    faceActions->setTimeScale(timeScale);
}

int CModelCharacter::save(CFile* file)
{
    if (!file)
        return 0;
    const int64_t start = file->getFilePosition();
    // Header: a placeholder for the end offset written at start, then the mark's own position,
    // then the face data. With start 100 and 50 bytes of face data, the end is 158, which is
    // patched into offset 100.
    file->writeDword(uint32_t(start));
    file->writeDword(uint32_t(file->getFilePosition()));
    const int result = face ? face->save(file) : 0;
    const int64_t end = file->getFilePosition();
    file->seekStart(start);
    file->writeDword(uint32_t(end));
    // The file is left at the end of the record so the next record follows it.
    file->seekStart(end);
    return result;
}

int CModelCharacter::load(CFile* file)
{
    if (!file)
        return 0;
    uint32_t end = 0;
    if (file->readDword(end) != 1)
        return 0;
    const int64_t markAt = file->getFilePosition();
    // An end inside the record's own words or beyond the file is damage: never seek there.
    if (markAt < 0 || int64_t(end) < markAt + 4 || end > file->getFileSize())
        return 0;
    uint32_t mark = 0;
    // Success needs the mark to equal its own position, a face, and a face load returning 1.
    const bool ok = file->readDword(mark) == 1 && int64_t(mark) == markAt && face && face->load(file) == 1;
    if (!ok || file->getFilePosition() != int64_t(end))
        file->seekStart(end);
    return ok ? 1 : 0;
}

void CModelCharacter::renewFace()
{
    // Frame roles are looked up again because the face and the frames come from the new resource.
    face = Kavro::Ref<CModelFace>::adopt(new CModelFace(this));
    refreshFrames();
}

int CModelCharacter::setModelResource(Kavro::IModelResource* res)
{
    // On failure the old face is kept.
    if (CModel::setModelResource(res) < 0)
        return -1;
    renewFace();
    return 0;
}

int CModelCharacter::loadModel(const std::string& path)
{
    if (CModel::loadModel(path) < 0)
        return -1;
    renewFace();
    return 0;
}

int CModelCharacter::setSceneModel(Kavro::ISceneModel* scene)
{
    if (CModel::setSceneModel(scene) < 0)
        return -1;
    // A new scene model keeps the face but looks its frames up again.
    refreshFrames();
    return 0;
}

// ---- Face

void CModelCharacter::initFace(const std::string& eyeChannel, const std::string& mouthChannel)
{
    if (!face)
        return;
    face->eyeChannel = eyeChannel;
    face->mouthChannel = mouthChannel;
}

void CModelCharacter::makeFace(const std::string& name, const std::string& a, const std::string& b,
                               const std::string& c, const std::string& d)
{
    if (face)
        face->makeFace(name, FaceDefinition{b, a, d, c, 0.15f});
}

void CModelCharacter::setChangeFaceSpeed(const std::string& name, uint32_t ms)
{
    FaceDefinition* definition = face ? face->findFace(name) : nullptr;
    if (definition)
        definition->changeSpeed = ms == 0 ? 0.0f : MillisecondsPerFrame / float(ms);
}

void CModelCharacter::setFace(const std::string& name)
{
    if (!face)
        return;
    // The queued sequence is cleared so it cannot replace the face set here.
    face->getSequence()->clear();
    face->changeFace(name);
}

void CModelCharacter::addFace(const std::string& name, int32_t ms)
{
    if (face)
        face->getSequence()->add(name, ms);
}

// ---- Face actions

void CModelCharacter::focusFace(uint32_t timeMs, float target, int32_t easing, uint32_t waitMs)
{
    // The focus-face queue is emptied first, so this call replaces what was queued; addFocusFace
    // appends instead.
    faceActions->clearFocusFace();
    addFocusFace(timeMs, target, easing, waitMs);
}

void CModelCharacter::addFocusFace(uint32_t timeMs, float target, int32_t easing, uint32_t waitMs)
{
    faceActions->addFocusFace(float(timeMs), target, uint32_t(easing), float(waitMs));
}

void CModelCharacter::focusEye(const float& timeMs, const float& target, const int32_t& easing, const float& waitMs)
{
    faceActions->clearFocusEye();
    addFocusEye(timeMs, target, easing, waitMs);
}

void CModelCharacter::addFocusEye(const float& timeMs, const float& target, const int32_t& easing,
                                  const float& waitMs)
{
    faceActions->addFocusEye(timeMs, target, uint32_t(easing), waitMs);
}

void CModelCharacter::faceLookAt(float, float, float)
{
}

void CModelCharacter::faceEffect(const std::string& name, uint32_t timeMs, float value, int32_t easing,
                                 uint32_t waitMs)
{
    faceActions->clearFaceEffect();
    addFaceEffect(name, timeMs, value, easing, waitMs);
}

void CModelCharacter::addFaceEffect(const std::string& name, uint32_t timeMs, float value, int32_t easing,
                                    uint32_t waitMs)
{
    faceActions->addFaceEffect(name, float(timeMs), value, uint32_t(easing), float(waitMs));
}

float CModelCharacter::getFocusEyeTimer()
{
    return faceActions->getFocusEyeTimer();
}

float CModelCharacter::getFocusFaceTimer()
{
    return faceActions->getFocusFaceTimer();
}

void CModelCharacter::setFocusEyeTimer(const float& ms)
{
    faceActions->setFocusEyeTimer(ms);
}

void CModelCharacter::setFocusFaceTimer(const float& ms)
{
    faceActions->setFocusFaceTimer(ms);
}

// ---- Weights and voice

void CModelCharacter::setMouseWeightEnable(const int32_t& on)
{
    mouseWeightEnable = on;
}

void CModelCharacter::setMouseWeight(const float& weight)
{
    mouseWeight = weight;
}

void CModelCharacter::setEyeWeightEnable(const int32_t& on)
{
    eyeWeightEnable = on;
}

void CModelCharacter::setEyeWeight(const float& weight)
{
    eyeWeight = weight;
}

void CModelCharacter::setVoice(CSound* sound)
{
    voice = Kavro::Ref<CSound>(sound);
}

// ---- Frames

Kavro::ISceneFrame* CModelCharacter::setFrameName(FrameRole role, const std::string& name)
{
    // The name is kept even when no frame matches, so refreshFrames tries it again after a
    // resource or scene model change.
    frameNames[role] = name;
    Kavro::ISceneFrame* found = findFrame(name.c_str());
    frames[role] = Kavro::Ref<Kavro::ISceneFrame>(found);
    return found;
}

Kavro::ISceneFrame* CModelCharacter::setFrameName_EyeL(const std::string& name)
{
    return setFrameName(EyeL, name);
}

Kavro::ISceneFrame* CModelCharacter::setFrameName_EyeR(const std::string& name)
{
    return setFrameName(EyeR, name);
}

Kavro::ISceneFrame* CModelCharacter::setFrameName_Head(const std::string& name)
{
    return setFrameName(Head, name);
}

Kavro::ISceneFrame* CModelCharacter::setFrameName_SpineRoot(const std::string& name)
{
    return setFrameName(SpineRoot, name);
}

void CModelCharacter::refreshFrames()
{
    // Each role is looked up again under its stored name; an unmatched name leaves that role's
    // frame null.
    setFrameName_EyeL(frameNames[EyeL]);
    setFrameName_EyeR(frameNames[EyeR]);
    setFrameName_Head(frameNames[Head]);
    setFrameName_SpineRoot(frameNames[SpineRoot]);
}

void CModelCharacter::releaseFrames()
{
    // Only the frame references are dropped; the names stay for a later refreshFrames.
    for (Kavro::Ref<Kavro::ISceneFrame>& frame : frames)
        frame.reset();
}

} // namespace Orvane
