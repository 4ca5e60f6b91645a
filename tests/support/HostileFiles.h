#pragma once

// Small files that claim far more than they hold: images declaring huge sizes, long silent sounds.
// Shared by the tests, the bomb benchmark and the fuzz targets' seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneTest
{

// count copies of unit: long paths and texts.
inline std::string Repeated(const std::string& unit, size_t count)
{
    std::string text;
    text.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

// A baseline JPEG of one colour, written with libjpeg.
std::vector<uint8_t> JpegOfOneColour(int width, int height);
// The same bytes with the frame header's size changed (the data stays that of the small image).
void DeclareJpegSize(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height);
// A PNG's header size changed, its checksum recomputed so that only the size is wrong.
void DeclarePngSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height);
// A movie's Theora identification header changed to declare frames of width x height and a frame rate
// of fpsNumerator / fpsDenominator, the picture pictureX pixels from the frame's left edge, its page's
// checksum set again (the frames stay the small ones).
void DeclareMovieFrames(std::vector<uint8_t>& ogg, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                        uint32_t fpsDenominator, uint8_t pictureX = 0);
// An Ogg file's last page changed to end at granule position granule, its checksum set again.
void DeclareLastGranule(std::vector<uint8_t>& ogg, int64_t granule);
// A sound file of silence written by libsndfile: format is an SF_FORMAT_* major and minor pair.
std::vector<uint8_t> SilentSound(int format, int rate, int channels, int64_t frames);
// A PNG of side x side opaque pixels of one colour, deflated row by row (a few bytes a row).
std::vector<uint8_t> PngOfOneColour(int side);
// A progressive grey JPEG of side x side of one colour whose last scan (a few dozen bytes) is repeated until
// the file holds scans scans.
std::vector<uint8_t> ManyScanJpeg(int side, int scans);

// glTF binary files (".glb") that ask for far more than they hold.
// The binary container of a JSON text and a binary chunk (none when bin is empty), each padded.
std::vector<uint8_t> GlbOf(const std::string& json, const std::vector<uint8_t>& bin = {});
// A model whose asset "extras" nest levels arrays deep.
std::vector<uint8_t> NestedExtrasGlb(int levels);
// One mesh of vertices vertices (positions and normals, drawn in order) hung from nodes nodes.
std::vector<uint8_t> SharedMeshGlb(int vertices, int nodes);
// One triangle drawn with textures materials, each with its own copy of one side x side picture.
std::vector<uint8_t> TexturedGlb(int textures, int side);
// The same with picture (a PNG file) as each material's picture.
std::vector<uint8_t> TexturedGlbOf(const std::vector<uint8_t>& picture, int textures);
// One node moved by channels translation channels of one animation, all through one sampler of keys keys.
std::vector<uint8_t> ChannelsGlb(int channels, int keys);
// nodes nodes without a mesh, each with a translation.
std::vector<uint8_t> ManyNodesGlb(int nodes);
// One triangle of a mesh of vertices positions, with targets morph targets all naming that same accessor.
std::vector<uint8_t> SharedMorphTargetsGlb(int vertices, int targets);
// One triangle drawn over and over: corners one-byte indices (a multiple of 3) into its three vertices.
std::vector<uint8_t> CornersGlb(int corners);
// A glTF text (".gltf") of one buffer of bytes zero bytes given as a data URI.
std::string DataUriGltf(size_t bytes);
// A model whose asset "extras" is one string of bytes letters.
std::vector<uint8_t> LongExtrasGlb(size_t bytes);

// A rigged character as an exporter samples it: a triangle skinned to a chain of bones bones, and animations
// animations each moving every bone by three channels (translation, rotation, scale) of keys keys. Each
// channel has its own sampler, output accessor and buffer view; with timePerChannel its time input too (as
// some exporters write), else one time input per animation.
std::vector<uint8_t> SampledRigGlb(int bones, int animations, int keys, bool timePerChannel);

} // namespace OrvaneTest
