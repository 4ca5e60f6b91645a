#pragma once

#include <kavro/ModelFixtureWriter.h>

#include <functional>
#include <string>
#include <vector>

namespace OrvaneTest
{

// A small character: frames root > upper > lower, and root > head; a skinned ribbon "arm" in the z = 0
// plane from y = 1 to y = 5 (below y = 3 on "upper", above on "lower", whose joint sits at y = 3) with the
// textured material "skin" and morph targets "smile" (+x 0.1) and "frown" (+y 0.2); an unskinned triangle
// "hat" on "head" with the material "cloth"; a glTF animation "wave" turning "lower" 90 degrees about z.
Kavro::ModelFixture ArmFixture();

// A second file to merge: a "cape" skinned to "upper" and a "bag" on a frame this model lacks.
Kavro::ModelFixture CapeFixture();

// The triangle (1, 1), (3, 1), (1, 3) at z = 0 facing -z, hanging from "root", skinned to "bone" (2 to the right of
// "root", identity inverse binds) with boneWeight and to "root" with rootWeight. Drawn moved right by
// 2 x boneWeight / (boneWeight + rootWeight), or not moved when both are 0.
Kavro::ModelFixture SkinnedTriangle(float boneWeight, float rootWeight);

// Weightings of SkinnedTriangle whose sums fall short of 1, with how far right each is drawn.
struct SkinnedWeighting
{
    const char* what;
    float boneWeight, rootWeight;
    float drawnShift;
};
extern const std::vector<SkinnedWeighting> SkinnedWeightings;

// A quad of triangles wound as the library's front faces: (b - a) x (c - a) points along normal, which on
// screen is clockwise for a face toward the camera (the writer turns them for the file).
void AddFace(Kavro::FixtureMesh& mesh, const Kavro::Vector3D& corner, const Kavro::Vector3D& du,
             const Kavro::Vector3D& dv, const Kavro::Vector3D& normal);

// The fixture as a glTF text file (".gltf") with its buffer a data URI, changed by tamper first when given.
std::vector<uint8_t> WriteModelFixtureText(const Kavro::ModelFixture& fixture,
                                           const std::function<void(tinygltf::Model&)>& tamper = {});

// Triangles as a written file holds them: each one's corners in the other order (counter-clockwise fronts).
std::vector<uint32_t> FileWinding(std::vector<uint32_t> indices);

// A cube of half edge h around the origin in one material "paint" of colour.
Kavro::ModelFixture BoxFixture(const Kavro::ColorF& colour, float h = 1.0f);

// A sphere of radius r around the origin (rings x segments quads, smooth normals) in material "paint" of colour.
Kavro::ModelFixture SphereFixture(const Kavro::ColorF& colour, float r = 1.0f, int rings = 32, int segments = 48);

// A square in the plane z facing -z, from (x0, y0) to (x1, y1).
Kavro::FixtureMesh Square(const std::string& name, float x0, float y0, float x1, float y1, float z = 0.0f);

// The first mesh's first primitive of a written fixture rewritten in the other layouts glTF allows, each
// reading as the float original.
class NarrowAccessors
{
public:
    explicit NarrowAccessors(tinygltf::Model& m);

    // The values of one of the writer's accessors (floats, or the writer's 16- and 32-bit integers) as doubles.
    std::vector<double> values(int accessor) const;
    // Replaces an attribute (or with "" the indices) by the same values as componentType, normalised
    // (value x the type's largest, signed or not) when asked, each element padded to stride bytes (0: packed), starting
    // shift bytes past a multiple of four.
    void retype(const std::string& attribute, int componentType, bool normalised, size_t stride = 0,
                size_t shift = 0);
    // Gives the second half of the primitive's triangles to a primitive of their own whose attributes are
    // the same data under accessors of its own.
    void splitWithOwnAccessors();

private:
    tinygltf::Model& m_;
};

} // namespace OrvaneTest
