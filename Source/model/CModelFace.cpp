/*
 * Implements the face sequence list, the face state machine and its saved record. The time step
 * calls stepFaceSequence, then stepChange (which runs stepBlink when no change is under way) and
 * stepVoiceMouth, while update on the render side pushes the resulting weights to the owner's
 * scene model. changeFace puts a new face's rest morphs into slot 1 and sets changing; while that
 * flag is set, blink, voice and manual weights do nothing, and stepChange fills in the final
 * targets when progress reaches 1. The record starts with a dword holding its end position, and
 * each field group follows a marker word holding its own file position, so a reader can detect a
 * shift and skip the whole record.
 */
#include "model/CModelFace.h"

#include "core/CFile.h"
#include "core/SaveFunctions.h"
#include "core/Services.h"
#include "model/CModel.h"

#include <kavro/CRandom.h>
#include <kavro/ICore.h>
#include <kavro/ISceneModel.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvane
{

namespace
{

// A voice level at or below this closes the mouth and resets its speed and amplitude.
constexpr float VoiceThreshold = 0.22f;
// Any level above 1 swings the mouth to this amplitude rather than to 1.
constexpr float LoudVoiceAmplitude = 0.75f;

// The clocks of the owning model's services; 0 without a model or services.
uint32_t milliTime(const CModel* owner)
{
    return milliTimeOf(owner ? owner->getServices() : nullptr);
}

// 0 without a model or services, so every step scaled by it stands still.
float frameSpeed(const CModel* owner)
{
    const Services* services = owner ? owner->getServices() : nullptr;
    return services ? services->frameSpeed : 0.0f;
}

// Writes the fields of a record, each after a marker holding its own position.
struct RecordWriter
{
    CFile& file;

    // Writes the current file position as a word; the reader accepts a field only if it finds that
    // same number at that same position.
    bool mark()
    {
        const int64_t at = file.getFilePosition();
        return at >= 0 && file.writeDword(uint32_t(at)) == 1;
    }
    // A value written at position 100 becomes the words 100 then the value, eight bytes in all.
    bool u32(uint32_t value) { return mark() && file.writeDword(value) == 1; }
    // A float is stored as its raw bit pattern inside a u32 field.
    bool f32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    bool string(const std::string& value) { return mark() && SaveString(file, value) == 1; }
    // One marker and a count cover the whole list; the strings themselves carry no markers.
    bool strings(const std::vector<std::string>& values)
    {
        if (!mark() || file.writeDword(uint32_t(values.size())) != 1)
            return false;
        for (const std::string& value : values)
            if (SaveString(file, value) != 1)
                return false;
        return true;
    }
    bool ints(const std::vector<int32_t>& values)
    {
        if (!mark() || file.writeDword(uint32_t(values.size())) != 1)
            return false;
        for (int32_t value : values)
            if (file.writeDword(uint32_t(value)) != 1)
                return false;
        return true;
    }
};

// Reads the fields back; nothing is read, and nothing sized, beyond the record's end.
struct RecordReader
{
    CFile& file;
    int64_t end;

    // Bytes still readable before the record's end, or 0 when the position is unknown or already
    // past it.
    int64_t left()
    {
        const int64_t at = file.getFilePosition();
        return at < 0 || at > end ? 0 : end - at;
    }
    bool word(uint32_t& value) { return left() >= 4 && file.readDword(value) == 1; }
    // Reading a marker at position 100 succeeds only if the word there is 100, so a reader that
    // has drifted fails at the next field.
    bool mark()
    {
        const int64_t at = file.getFilePosition();
        uint32_t marker = 0;
        return at >= 0 && word(marker) && int64_t(marker) == at;
    }
    bool u32(uint32_t& value) { return mark() && word(value); }
    bool f32(float& value)
    {
        uint32_t bits = 0;
        if (!u32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool rawString(std::string& value)
    {
        uint32_t n = 0;
        // A length of 0, or one larger than what is left, fails before any allocation.
        if (!word(n) || n == 0 || int64_t(n) > left())
            return false;
        std::vector<char> bytes(n);
        if (file.read(bytes.data(), n) != n)
            return false;
        // The text ends at the first NUL within the n bytes, so the five bytes "abc\0\0" give
        // "abc".
        value.assign(bytes.data(), ::strnlen(bytes.data(), n));
        return true;
    }
    bool string(std::string& value) { return mark() && rawString(value); }
    bool strings(std::vector<std::string>& values)
    {
        uint32_t count = 0;
        // A string takes at least its length word and its NUL.
        if (!u32(count) || int64_t(count) > left() / 5)
            return false;
        values.assign(count, std::string());
        for (std::string& value : values)
            if (!rawString(value))
                return false;
        return true;
    }
    bool ints(std::vector<int32_t>& values)
    {
        uint32_t count = 0;
        // Each int is exactly one word, so the count may not exceed a quarter of the bytes left.
        if (!u32(count) || int64_t(count) > left() / 4)
            return false;
        values.assign(count, 0);
        for (int32_t& value : values)
        {
            uint32_t raw = 0;
            if (!word(raw))
                return false;
            value = int32_t(raw);
        }
        return true;
    }
};

} // namespace

// ---- The sequence

void CAddFace::clear()
{
    // The index resets too, so a refilled sequence plays from its first entry.
    index = 0;
    count = 0;
    names.clear();
    times.clear();
}

void CAddFace::add(const std::string& name, int32_t ms)
{
    names.push_back(name);
    times.push_back(ms);
    ++count;
}

uint32_t CAddFace::playable() const
{
    // count, names and times can disagree after a load; with count 3, three names and two times,
    // only 2 entries play.
    return uint32_t(std::min<size_t>({size_t(count), names.size(), times.size()}));
}

// ---- The face

CModelFace::CModelFace(CModel* owner) : sequence(Kavro::Ref<CAddFace>::adopt(new CAddFace)), owner(owner)
{
    // The waits run 0, 300, ... 5700 ms; entry 0 means the next blink starts on the first step
    // that checks.
    for (int i = 0; i < BlinkTableSize; ++i)
        blinkTable[i] = uint32_t(i) * 300u;
    restartBlinkTimer(milliTime(owner));
}

CModelFace::~CModelFace() = default;

void CModelFace::restartBlinkTimer(uint32_t now)
{
    lastBlinkTime = now;
    Kavro::CRandom random(now);
    blinkInterval = blinkTable[random.GetInt(0, BlinkTableSize - 1)];
}

float CModelFace::timeScale() const
{
    // 0 without an owner, which freezes change progress, blink and voice steps.
    return owner ? owner->timeScale : 0.0f;
}

void CModelFace::makeFace(const std::string& name, const FaceDefinition& definition)
{
    faces.try_emplace(name, definition);
}

FaceDefinition* CModelFace::findFace(const std::string& name)
{
    const auto it = faces.find(name);
    return it == faces.end() ? nullptr : &it->second;
}

int CModelFace::setChannelMorph(const std::string& channel, std::string* targets, int index,
                                const std::string& morph)
{
    Kavro::ISceneModel* scene = owner ? owner->getSceneModel() : nullptr;
    // Only slots 0 and 1 exist; the stored target changes only after the scene model accepts the
    // morph.
    if (index < 0 || index > 1 || !scene || scene->setMorph(channel.c_str(), index, morph.c_str()) < 0)
        return -2;
    targets[index] = morph;
    return 0;
}

int CModelFace::setEyeMorph(int index, const std::string& morph)
{
    return setChannelMorph(eyeChannel, eyeTargets, index, morph);
}

int CModelFace::setMouthMorph(int index, const std::string& morph)
{
    return setChannelMorph(mouthChannel, mouthTargets, index, morph);
}

void CModelFace::pushWeight(const std::string& channel, float weight)
{
    if (Kavro::ISceneModel* scene = owner ? owner->getSceneModel() : nullptr)
        scene->setMorphWeight(channel.c_str(), 0, 1, weight);
}

void CModelFace::changeFace(const std::string& name)
{
    // operator[] inserts an empty definition for an unknown name; its speed of 0 lets the next
    // stepChange finish the change at once.
    const FaceDefinition& face = faces[name];
    // Slot 1 takes the new rest morphs while slot 0 keeps the previous ones; during the change,
    // update pushes the progress values as the channel weights.
    setEyeMorph(1, face.eyeRestMorph);
    setMouthMorph(1, face.mouthRestMorph);
    changing = 1;
    mouthWeight = 0.0f;
    eyeProgress = 0.0f;
    mouthProgress = 0.0f;
    changeSpeed = face.changeSpeed;
    if (changeSpeed == 0.0f)
    {
        eyeProgress = 1.0f;
        mouthProgress = 1.0f;
    }
    // The next sequence entry's time is measured from this change, since stepFaceSequence compares
    // it with sequenceTime.
    sequenceTime = 0.0f;
    currentFace = name;
}

int CModelFace::stepFaceSequence()
{
    CAddFace& s = *sequence.get();
    // With times {0, 500}, the first entry plays at once and the second 500 after that change,
    // because changeFace resets sequenceTime.
    if (s.index >= s.playable() || sequenceTime < float(s.times[s.index]))
        return 0;
    // Copied: changeFace may not keep a reference into the list alive across its own changes.
    const std::string name = s.names[s.index];
    changeFace(name);
    ++s.index;
    // Only the entry after the one just played is checked, so a trailing "LOOP" entry repeats the
    // list without ever being shown as a face.
    if (s.index < s.names.size() && s.names[s.index] == "LOOP")
        s.index = 0;
    return 1;
}

void CModelFace::stepChange()
{
    if (!changing)
    {
        stepBlink();
        return;
    }
    // With time scale 1, speed 0.15 and frame speed 1, progress reaches 1 on the seventh step
    // (0.15 × 7 = 1.05, clamped).
    const float step = timeScale() * changeSpeed * frameSpeed(owner);
    eyeProgress = std::min(eyeProgress + step, 1.0f);
    mouthProgress = std::min(mouthProgress + step, 1.0f);
    if (eyeProgress >= 1.0f)
    {
        const FaceDefinition face = faces[currentFace];
        setEyeMorph(0, face.eyeRestMorph);
        setEyeMorph(1, face.eyeBlinkMorph);
    }
    if (mouthProgress >= 1.0f)
    {
        const FaceDefinition face = faces[currentFace];
        setMouthMorph(0, face.mouthRestMorph);
        setMouthMorph(1, face.mouthOpenMorph);
    }
    if (eyeProgress >= 1.0f && mouthProgress >= 1.0f)
    {
        // The change ends only when both channels are done; the progress values go back to 0
        // because the channels now take the blink and mouth weights.
        changing = 0;
        eyeProgress = 0.0f;
        mouthProgress = 0.0f;
    }
}

void CModelFace::stepBlink()
{
    if (changing)
        return;
    // The render-side update sets the real weight later in the frame.
    pushWeight(eyeChannel, 0.0f);
    if (!blinking)
    {
        // The unsigned difference survives a clock wrap; a time scale above 1 never shortens the
        // wait, while 0.5 counts 1000 real ms as 500.
        const float elapsed = float(uint32_t(milliTime(owner) - lastBlinkTime)) * std::min(timeScale(), 1.0f);
        if (elapsed >= float(blinkInterval))
        {
            blinking = 1;
            blinkWeight = 0.0f;
            // The blink always starts by rising, whatever sign the speed was left with.
            blinkSpeed = std::fabs(blinkSpeed);
        }
        return;
    }
    // Not scaled by frame speed: at 0.25 and scale 1 the weight reaches 1 in four steps, reverses,
    // and returns to 0 in four more, which restarts the wait.
    blinkWeight += timeScale() * blinkSpeed;
    if (blinkWeight >= 1.0f)
        blinkSpeed = -blinkSpeed;
    else if (blinkWeight <= 0.0f)
    {
        blinkSpeed = -blinkSpeed;
        restartBlinkTimer(milliTime(owner));
        blinking = 0;
    }
    blinkWeight = std::clamp(blinkWeight, 0.0f, 1.0f);
}

void CModelFace::stepVoiceMouth(float level)
{
    if (changing)
        return;
    pushWeight(mouthChannel, 0.0f);
    if (level > VoiceThreshold)
    {
        mouthAmplitude = level > 1.0f ? LoudVoiceAmplitude : level;
        // The weight swings between 0 and the amplitude; at level 0.5 with frame speed and scale 1
        // it gains 0.025 per step, reaching the top after about 20 steps.
        mouthWeight += frameSpeed(owner) * mouthSpeed * mouthAmplitude * timeScale();
        if (mouthWeight >= mouthAmplitude || mouthWeight < 0.0f)
        {
            mouthSpeed = -mouthSpeed;
            // Dropping below 0 flips the speed upward and clamps back to 0.
            mouthWeight = std::clamp(mouthWeight, 0.0f, mouthAmplitude);
        }
        return;
    }
    mouthWeight = 0.0f;
    mouthSpeed = 0.05f;
    mouthAmplitude = 1.0f;
}

void CModelFace::setMouthWeight(float weight)
{
    if (changing)
        return;
    // Ignored while a face change runs; otherwise clamped and pushed at once.
    mouthWeight = std::clamp(weight, 0.0f, 1.0f);
    pushWeight(mouthChannel, mouthWeight);
}

void CModelFace::setEyeWeight(float weight)
{
    if (changing)
        return;
    eyeProgress = std::clamp(weight, 0.0f, 1.0f);
    pushWeight(eyeChannel, eyeProgress);
}

void CModelFace::update()
{
    // During a change the progress values are the weights; otherwise the blink weight and a
    // clamped mouth weight.
    if (changing)
    {
        pushWeight(eyeChannel, eyeProgress);
        pushWeight(mouthChannel, mouthProgress);
        return;
    }
    pushWeight(eyeChannel, blinkWeight);
    pushWeight(mouthChannel, std::clamp(mouthWeight, 0.0f, 1.0f));
}

// ---- The record

int CModelFace::save(CFile* file)
{
    if (!file)
        return 0;
    // Kept so the placeholder can be patched with the end position after every field is written.
    const int64_t start = file->getFilePosition();
    if (start < 0)
        return 0;
    RecordWriter w{*file};
    // The placeholder for the record's end position.
    bool ok = file->writeDword(0) == 1;
    ok = ok && w.u32(sequence->index) && w.u32(sequence->count) && w.strings(sequence->names) &&
         w.ints(sequence->times);
    if (ok)
    {
        // A string that does not write leaves the rest of the record to tell.
        w.string(eyeTargets[0]);
        w.string(eyeTargets[1]);
        w.string(mouthTargets[0]);
        w.string(mouthTargets[1]);
        w.string(currentFace);
        ok = w.f32(changeSpeed) && w.f32(eyeProgress) && w.f32(mouthProgress) && w.f32(blinkWeight) &&
             w.f32(mouthWeight) && w.f32(blinkSpeed) && w.f32(mouthSpeed) && w.f32(mouthAmplitude);
    }
    if (ok)
    {
        // All 20 table entries, each as its own marked field.
        for (uint32_t interval : blinkTable)
            if (!w.u32(interval))
            {
                ok = false;
                break;
            }
        const bool rest = w.u32(lastBlinkTime) && w.u32(blinkInterval) && w.u32(blinking) && w.u32(changing) &&
                          w.f32(sequenceTime);
        ok = ok && rest;
    }
    // A record from 1000 to 1400 ends with the dword at 1000 holding 1400; it is patched even
    // after a failed field, so a reader can still skip the record.
    const int64_t end = file->getFilePosition();
    file->seekStart(start);
    ok = file->writeDword(uint32_t(end)) == 1 && ok;
    file->seekStart(end);
    return ok ? 1 : 0;
}

int CModelFace::load(CFile* file)
{
    if (!file)
        return 0;
    uint32_t end = 0;
    if (file->readDword(end) != 1)
        return 0;
    const int64_t first = file->getFilePosition();
    // An end before the first field or past the file is damage: never seek there.
    if (first < 0 || int64_t(end) < first || end > file->getFileSize())
        return 0;
    RecordReader r{*file, int64_t(end)};
    // The same order as save; the && chains stop reading at the first failure, leaving the fields
    // read so far overwritten.
    bool ok = r.u32(sequence->index) && r.u32(sequence->count) && r.strings(sequence->names) &&
              r.ints(sequence->times);
    ok = ok && r.string(eyeTargets[0]) && r.string(eyeTargets[1]) && r.string(mouthTargets[0]) &&
         r.string(mouthTargets[1]) && r.string(currentFace);
    ok = ok && r.f32(changeSpeed) && r.f32(eyeProgress) && r.f32(mouthProgress) && r.f32(blinkWeight) &&
         r.f32(mouthWeight) && r.f32(blinkSpeed) && r.f32(mouthSpeed) && r.f32(mouthAmplitude);
    if (ok)
    {
        // A table failure is remembered, but the remaining fields are still tried before the
        // result is combined.
        bool table = true;
        for (uint32_t& interval : blinkTable)
            if (!r.u32(interval))
            {
                table = false;
                break;
            }
        ok = r.u32(lastBlinkTime) && r.u32(blinkInterval) && r.u32(blinking) && r.u32(changing) &&
             r.f32(sequenceTime) && table;
        // The loaded targets are sent back to both slots of both channels; the scene model's
        // answers are not checked.
        if (Kavro::ISceneModel* scene = owner ? owner->getSceneModel() : nullptr)
            for (int i = 0; i < 2; ++i)
            {
                scene->setMorph(eyeChannel.c_str(), i, eyeTargets[i].c_str());
                scene->setMorph(mouthChannel.c_str(), i, mouthTargets[i].c_str());
            }
    }
    // On failure or leftover bytes the file moves to the stored end, so the next record starts at
    // the right place.
    if (!ok || file->getFilePosition() != int64_t(end))
        file->seekStart(end);
    return ok ? 1 : 0;
}

} // namespace Orvane
