#pragma once

// The most a game's files and script calls may ask of the engine. A game comes from a stranger and runs
// on a player's machine: whatever a small file declares or a few calls request, what the engine
// spends stays bounded, and what goes past a limit is refused out loud. docs/limits.md tells game
// authors these figures; change both together.

#include <cstdint>

namespace Kavro
{

inline constexpr int64_t MiB = int64_t(1) << 20;

// Pictures: every image file, movie frame, saved image, render target, the screen, and texture made from a
// file. A sprite sheet of 8192 x 4096 and a scrolling picture of 1920 x 10800 are real; the pixel count
// bounds a decoded picture to 256 MiB.
inline constexpr int MaxImageSide = 16384;
inline constexpr int64_t MaxImagePixels = int64_t(8192) * 8192;
// A picture file larger than this cannot hold a picture of MaxImagePixels in eight bits a channel, in any
// format read here: RGBA stored without compression takes 256 MiB and a filter byte a row; the rest leaves
// room for colour profiles and text. A photograph of that size saved as PNG takes about half of it.
inline constexpr int64_t MaxPictureFileBytes = 272 * MiB;
// True for a picture size within the limits above.
constexpr bool ImageSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide &&
           width * height <= MaxImagePixels;
}

// Render targets a game's scripts make, every surface alive together: four full-screen targets of a 4K
// screen (a transition's old and new picture and two effects) take 127 MiB.
inline constexpr int64_t MaxRenderTargetBytes = 512 * MiB;

// A picture written by saveImage: the copy, its read-back, the encoder's filtered rows and its output each hold
// it whole, which at the largest picture read would pass a gigabyte. A screenshot of a 4K screen is 8,294,400
// pixels.
inline constexpr int64_t MaxSavedImagePixels = int64_t(4096) * 4096;

// A progressive JPEG's scans: every scan passes over the whole picture, so a small file of many scans
// would take minutes to decode. Encoders write about ten.
inline constexpr int32_t MaxJpegScans = 100;

// Movies: the frame as for pictures; the length must be a number of milliseconds a script can hold.
inline constexpr int64_t MaxMovieMilliseconds = INT32_MAX;

// Text: the markup string one text object holds (create, and every print added to it), in bytes. A backlog of
// 2,000 dialogue lines with ruby is about 250 KB, a long credits roll 200 KB; at the limit a text of one
// glyph a byte still lays out within a second or two, and shown whole takes the program to 680 MiB at its
// peak (bench_hostile_games text-shown-at-limit). Its save record would not fit a file (about 1 KB a glyph,
// past MaxWrittenFileBytes): a game saves a long backlog as its lines. Every print builds the whole
// text's atlas, typing and quads again, so a script adding one character at a time spends time in the
// square of the length.
inline constexpr int64_t MaxTextBytes = int64_t(2) << 20;
// The longest typing a text object runs, in milliseconds (a day): a slower typing speed is cut to it, and
// a script's time values stay below what its integers hold.
inline constexpr uint32_t MaxTypingMilliseconds = 86400000;

// Font files named under [Font] in setting.ini: distinct files loaded, and their bytes together (each is
// held for the run).
inline constexpr int32_t MaxFontFiles = 64;
inline constexpr int64_t MaxFontBytes = 256 * MiB;

// Particle effects: one system with every child system it makes, at creation and while it runs.
inline constexpr int32_t MaxParticleEffectSystems = 1024;
// Particle objects, the library's drawing buffers and the trails of one effect together, and of every
// effect of the game together: an effect that would go past either is not made (a child system is left
// out).
inline constexpr int64_t MaxParticleEffectBytes = 256 * MiB;
inline constexpr int64_t MaxParticleBytes = 512 * MiB;
// Texture names one definition may hold (each name is a texture and a drawing buffer).
inline constexpr int32_t MaxParticleTextures = 256;
// Samples a ribbon's trail keeps (one a frame): at 60 frames a second, a ribbon of two seconds or so.
inline constexpr int32_t MaxParticleTrailPoints = 128;
// A particle definition file: its record and the extra texture names after it take far less.
inline constexpr int64_t MaxParticleFileBytes = 1 * MiB;
// Frames of a particle animation file; the lines after them are not read.
inline constexpr int32_t MaxParticleAnimationFrames = 65536;

// A comma-separated table (a model's morph list): its file, and every row's fields together.
inline constexpr int64_t MaxTableBytes = 16 * MiB;
inline constexpr int64_t MaxTableFields = int64_t(1) << 20;

// A model file (glTF): its JSON text, which a recursive parser builds whole, by how deep it nests and by
// what the parser takes for it (each value, and a record for each node, accessor, animation channel and
// the like; a 250-bone rig with 60 sampled animations and a time input per channel, 1.4 million values,
// takes about 280 MiB); the decoded textures (eight of 4096 x 4096 take 512 MiB), as their headers declare;
// and everything else made from the file for drawing and animating it (vertex, index and morph buffers,
// motions, frames), counted at load before it is made.
inline constexpr int32_t MaxModelJsonDepth = 64;
inline constexpr int64_t MaxModelJsonParseBytes = 512 * MiB;
// The JSON text itself, which the parser holds several copies of (its strings among them), and what one
// data URI in it decodes to: data that large belongs in a binary file.
inline constexpr int64_t MaxModelJsonBytes = 64 * MiB;
inline constexpr int64_t MaxModelDataUriBytes = 32 * MiB;
inline constexpr int64_t MaxModelTextureBytes = 512 * MiB;
inline constexpr int64_t MaxModelBytes = 256 * MiB;
// A model's file, and each file it names (buffers, pictures, motions), held whole in memory as read; the
// files a model names when it is loaded, together.
inline constexpr int64_t MaxModelFileBytes = 256 * MiB;
// Morph targets a mesh may hold for a morph file to add one more (IModelResource::loadMorph; one replacing a
// target of its name is always taken): a face of ARKit's 52 shapes and a VRM model's expressions holds about
// 120. Every call looks through the mesh's targets, so a long morph list stays linear in its length.
inline constexpr int32_t MaxMeshMorphTargets = 1024;
// Triangle corners a model draws in a frame, every node's meshes together (a mesh hung from many nodes is
// drawn once for each).
inline constexpr int64_t MaxModelDrawnCorners = int64_t(1) << 24;

// A file the engine writes (SQFile, a script state file among them, system.dat): the last position a script's
// 32-bit integer names (SQFile's seekStart, getFilePosition and getFileSize answer in them). A real game's save
// takes kilobytes to a few megabytes; a text's record in it about 1 KB a glyph.
inline constexpr int64_t MaxWrittenFileBytes = INT32_MAX;

// A script file, compiled whole: far more than any game's script.
inline constexpr int64_t MaxScriptFileBytes = 32 * MiB;

// Text files a script reads whole, refused before they are read. An INI file is held four times over while its
// text is converted, and a key costs some 150 bytes whatever its text (a file of distinct keys at the limit
// takes about 70 MB); a game's settings or table files hold a few thousand keys, a few hundred KB. A W1 file's
// parts cost up to 50 times the bytes they are written in (three bytes of tag make a record of a hundred: a file
// of them at the limit takes about 420 MB); the largest real one, a long route's scenario in one file, is
// about 3 MB.
inline constexpr int64_t MaxIniFileBytes = 4 * MiB;
inline constexpr int64_t MaxW1FileBytes = 8 * MiB;
// Small data files read whole, refused before they are read: a lip timeline (a ten-minute song at 60 keys a
// second is 288 KB), a bitmap font's glyph table (every 16-bit code once is 576 KiB) and a particle animation
// (its 65,536 frames at most, five numbers a line, under 4 MB).
inline constexpr int64_t MaxDataFileBytes = 16 * MiB;

// Archives mounted at once (SQApp.mountFile and those mounted at start): a game mounts its eight archives and
// its patches, a dozen or two in all. Every lookup of a file by name searches them all.
inline constexpr int32_t MaxMountedArchives = 1024;

// Physics, per world: touching pairs of bodies the world keeps (pairs beyond pass through each other, and
// no body is made while they are all taken); and the memory of every world together, the worlds' own and
// their bodies', above which new worlds and bodies are refused.
inline constexpr int32_t MaxPhysicsPairs = 16384;
inline constexpr int64_t MaxPhysicsBytes = 256 * MiB;

} // namespace Kavro
