/*
 * Keeps a model read from a glTF file: a frame hierarchy, skins, meshes held by shared pointer,
 * named motions, and the material images, whose textures are made only when first needed. Loading
 * reads the bytes and parses them, and build links the frames and parks the images with the sizes
 * they declare, so budgets can count them before any decode. makeTextures decodes them once, when
 * materials are visited or the model is merged into another. addMesh copies meshes in, matching
 * frames and skins by name. loadMorph adds targets within the budgets and undoes its changes
 * through TargetChanges when refused.
 */
#include "scene/CModelResource.h"

#include <kavro/ImageCodec.h>
#include <kavro/Limits.h>

#include <algorithm>
#include <atomic>

namespace Kavro
{

// Keeps what follows the last forward or back slash, so "a/b\c.glb" gives "c.glb". A path with
// neither comes back whole.
std::string ModelFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last extension only: "run.anim.json" gives "run.anim". A name like ".hidden" stays as
// it is, because a dot at position 0 is not taken as an extension.
std::string ModelStemName(const std::string& path)
{
    std::string name = ModelFileName(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// The counter is shared by every resource in the process and is atomic, so ids handed out on
// different threads do not collide. The first id is 1.
uint32_t NewModelMeshId()
{
    static std::atomic<uint32_t> next{1};
    return next++;
}

namespace
{

// Changes of meshes' morph targets made in place, which can be taken back. A changed mesh takes new geometry,
// so the renderer uploads it again; meshes that shared geometry and change alike share the new one.
class TargetChanges
{
public:
    bool empty() const { return changes_.empty(); }

    // Takes the targets of mesh that match out of it, keeping the order of the rest.
    template <class Match> void erase(ModelMesh& mesh, const Match& match)
    {
        std::vector<std::pair<size_t, ModelMorphTarget>> erased;
        std::vector<ModelMorphTarget>& morphs = mesh.morphs;
        size_t kept = 0;
        // Compacts in place. With [A, B, C] and B matching, erased becomes [(1, B)] and morphs
        // becomes [A, C], with C moving from 2 to 1. kept counts the survivors, and a survivor
        // moves only once something before it has been taken.
        for (size_t i = 0; i < morphs.size(); ++i)
            if (match(morphs[i]))
                erased.emplace_back(i, std::move(morphs[i]));
            else if (kept++ != i)
                morphs[kept - 1] = std::move(morphs[i]);
        // Only a mesh that lost a target is recorded, and recording gives it new geometry.
        if (erased.empty())
            return;
        morphs.resize(kept);
        changing(mesh).erased = std::move(erased);
    }

    void append(ModelMesh& mesh, const ModelMorphTarget& target)
    {
        mesh.morphs.push_back(target);
        // Undo pops one target for each recorded change, however often append ran on that mesh.
        changing(mesh).appended = true;
    }

    // Every mesh as it was, latest change first.
    void undo()
    {
        // Changes are undone newest first. Within a change, the appended target is popped before
        // the erased ones go back in ascending index order, so each lands where it stood: [A, C]
        // plus D pops back to [A, C], then (1, B) gives [A, B, C].
        for (auto change = changes_.rbegin(); change != changes_.rend(); ++change)
        {
            std::vector<ModelMorphTarget>& morphs = change->mesh->morphs;
            if (change->appended)
                morphs.pop_back();
            for (auto& [at, target] : change->erased)
                morphs.insert(morphs.begin() + long(at), std::move(target));
            // The mesh gets back the geometry it had before changing swapped it.
            change->mesh->geometry = std::move(change->geometry);
        }
        changes_.clear();
    }

private:
    struct Change
    {
        ModelMesh* mesh = nullptr;
        std::shared_ptr<const MeshGeometry> geometry;
        // Where each target taken out stood.
        std::vector<std::pair<size_t, ModelMorphTarget>> erased;
        bool appended = false;
    };

    Change& changing(ModelMesh& mesh)
    {
        // Consecutive changes to the same mesh share one record, which keeps that mesh's first
        // geometry for undo.
        if (!changes_.empty() && changes_.back().mesh == &mesh)
            return changes_.back();
        changes_.push_back({&mesh, mesh.geometry, {}, false});
        // Meshes that had the same geometry get the same new one through renewed_. A mesh with no
        // geometry always gets a fresh one.
        auto& renewed = renewed_[mesh.geometry.get()];
        if (!renewed || !mesh.geometry)
            renewed = std::make_shared<MeshGeometry>();
        mesh.geometry = renewed;
        return changes_.back();
    }

    std::vector<Change> changes_;
    // By the geometry meshes had: the one they have now.
    std::map<const MeshGeometry*, std::shared_ptr<const MeshGeometry>> renewed_;
};

} // namespace

// file_ is worked out from path_, because the path parameter has already been moved into it.
CModelResource::CModelResource(std::string path, ModelFileReader readFile, TextureMaker makeTexture)
    : path_(std::move(path)), file_(ModelFileName(path_)), read_(std::move(readFile)),
      makeTexture_(std::move(makeTexture))
{
}

CModelResource::~CModelResource()
{
    // Each frame is orphaned before frames_ drops this resource's references to it.
    for (Ref<CSceneFrame>& frame : frames_)
        frame->orphan();
}

CModelResource* CModelResource::load(const std::string& path, ModelFileReader readFile, TextureMaker makeTexture,
                                     std::string* error)
{
    std::vector<uint8_t> bytes;
    // An empty path, a missing reader and a failed read all give the same message.
    if (path.empty() || !readFile || !readFile(path, bytes))
    {
        if (error)
            *error = "the file cannot be read";
        return nullptr;
    }
    // The one reader serves both for the model file and for the files it names.
    return load(path, ModelBytes(std::move(bytes)), {readFile, readFile}, std::move(makeTexture), error);
}

CModelResource* CModelResource::load(const std::string& path, const ModelBytes& file, Readers readers,
                                     TextureMaker makeTexture, std::string* error)
{
    if (path.empty() || !readers.file || !readers.namedFile)
        return nullptr;
    const size_t slash = path.find_last_of("/\\");
    // Files the model names are looked up beside it: "models/a.gltf" gives the folder "models",
    // and a bare name gives an empty folder.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    ModelContents contents;
    if (!ReadGltfModel(file, folder, ModelFileName(path), readers.namedFile, contents, error))
        return nullptr;
    auto* resource = new CModelResource(path, std::move(readers.file), std::move(makeTexture));
    if (!resource->build(std::move(contents)))
    {
        // The resource is reference-counted, so a failed one is released rather than deleted.
        resource->release();
        return nullptr;
    }
    return resource;
}

bool CModelResource::build(ModelContents&& contents)
{
    name_ = contents.name.empty() ? ModelStemName(file_) : contents.name;
    frameData_ = std::move(contents.frames);
    for (const ModelFrameData& data : frameData_)
    {
        frames_.push_back(Ref<CSceneFrame>::adopt(new CSceneFrame(data.name, data.local, data.rest)));
        // A parent index must point to an earlier entry, since frames_ holds only the frames built
        // so far. A negative parent makes a root frame.
        frames_.back()->link(data.parent >= 0 ? frames_[size_t(data.parent)].get() : nullptr);
    }
    skins_ = std::move(contents.skins);
    auto pending = std::make_unique<PendingTextures>();
    for (size_t m = 0; m < contents.meshes.size(); ++m)
    {
        // materialImages runs parallel to meshes. Each entry moves into the pending set under the
        // mesh's fresh id, which stays valid when meshes_ is reordered.
        contents.meshes[m]->id = NewModelMeshId();
        pending->imagesOf[contents.meshes[m]->id] = std::move(contents.materialImages[m]);
    }
    meshes_ = std::move(contents.meshes);
    for (NamedMotion& motion : contents.motions)
        addMotion(std::move(motion));
    for (const ModelImage& image : contents.images)
    {
        const std::span<const uint8_t> bytes = ModelImageBytes(contents, image);
        int width = 0, height = 0;
        const bool declared = DeclaredImageSize(bytes.data(), bytes.size(), width, height);
        // A value of 0 stands for a picture whose size its header does not give.
        pending->declared.push_back(declared ? TextureBytes(width, height) : 0);
    }
    pending->contents = std::move(contents);
    pending->make = std::move(makeTexture_);
    // With no images or no maker, nothing is kept, and makeTextures then has nothing to do.
    if (!pending->declared.empty() && pending->make)
        pending_ = std::move(pending);
    return true;
}

void CModelResource::makeTextures() const
{
    if (!pending_)
        return;
    // Once, whatever comes of it.
    const std::unique_ptr<PendingTextures> pending = std::move(pending_);
    const ModelContents& contents = pending->contents;
    std::vector<Ref<ITexture>> textures(contents.images.size());
    // tried stops an image shared by several materials from being decoded twice, and stops a
    // failed decode from being tried again.
    std::vector<bool> tried(contents.images.size(), false);
    for (const auto& mesh : meshes_)
    {
        const auto images = pending->imagesOf.find(mesh->id);
        if (images == pending->imagesOf.end())
            continue;
        // Only as many slots as both the material list and the image list have are filled.
        for (size_t k = 0; k < mesh->materials.size() && k < images->second.size(); ++k)
        {
            const int image = images->second[k];
            if (image < 0)
                continue;
            // An image that does not decode leaves the slot empty; the model still loads.
            if (!tried[size_t(image)])
                textures[size_t(image)] = pending->make(ModelImageBytes(contents, contents.images[size_t(image)]),
                                                        contents.images[size_t(image)].name);
            tried[size_t(image)] = true;
            if (!textures[size_t(image)])
                continue;
            MaterialState& state = mesh->materials[k].state;
            state.diffuseTexture = textures[size_t(image)];
            state.diffuseMap.enable = 1;
            // The map's raw pointer refers to the texture that diffuseTexture holds.
            state.diffuseMap.texture = state.diffuseTexture.get();
        }
    }
}

void CModelResource::countMeshes(ModelHoldings& held) const
{
    for (const auto& mesh : meshes_)
        held.addMesh(*mesh);
    if (!pending_)
        return;
    // Textures not made yet, at the sizes their pictures declare.
    for (const auto& mesh : meshes_)
        if (const auto images = pending_->imagesOf.find(mesh->id); images != pending_->imagesOf.end())
            for (int image : images->second)
                if (image >= 0)
                    held.addTexture(&pending_->declared[size_t(image)], pending_->declared[size_t(image)]);
}

ModelHoldings CModelResource::holdings() const
{
    ModelHoldings held;
    held.addFrames(frameData_.size());
    countMeshes(held);
    return held;
}

int CModelResource::findFrameIndex(const std::string& name) const
{
    // The search is linear. With duplicate names the first frame wins, and -1 means there is none.
    for (size_t i = 0; i < frameData_.size(); ++i)
        if (frameData_[i].name == name)
            return int(i);
    return -1;
}

ISceneFrame* CModelResource::findFrame(const char* name)
{
    const int index = name ? findFrameIndex(name) : -1;
    return index < 0 ? nullptr : frames_[size_t(index)].get();
}

std::vector<std::shared_ptr<ModelMesh>> CModelResource::select(const char* file, const char* mesh) const
{
    std::vector<std::shared_ptr<ModelMesh>> out;
    // The pointers are shared, so changing a selected mesh changes the resource's own mesh. The
    // order follows meshes_.
    for (const auto& m : meshes_)
        if (matches(file, m->file) && matches(mesh, m->name))
            out.push_back(m);
    return out;
}

std::shared_ptr<ModelMesh> CModelResource::fileMesh(const char* file, int index) const
{
    const auto found = select(file, nullptr);
    // The index counts only the meshes of that file, and an index out of range gives null.
    return index >= 0 && size_t(index) < found.size() ? found[size_t(index)] : nullptr;
}

std::vector<const ModelMaterial*> CModelResource::materialsOf(const char* file, const char* mesh) const
{
    // The pointers point into the meshes' material vectors and hold only while those meshes stay
    // unchanged.
    std::vector<const ModelMaterial*> out;
    for (const auto& m : select(file, mesh))
        for (const ModelMaterial& material : m->materials)
            out.push_back(&material);
    return out;
}

int CModelResource::addMesh(IModelResource* other)
{
    auto* source = dynamic_cast<CModelResource*>(other);
    if (!source || source == this)
        return -1;
    // The model's budgets cover what it holds however it came: the file's own budgets are not more room. Its
    // textures are made only once it is taken.
    const ModelHoldings before = holdings();
    // before counts this model as it stands. after also counts the other model's meshes and its
    // pending textures, at their declared sizes because they are not decoded yet.
    ModelHoldings after = before;
    source->countMeshes(after);
    if (const std::string refusal = after.refusal(before, "the model with this file's meshes added"); !refusal.empty())
        return refuse(source->path_, refusal);
    // The source's textures are decoded now, so the copies below take the finished material
    // states.
    source->makeTextures();
    // Copied, so each resource keeps its own visibility and materials; a skin is bound to this resource's
    // frames by joint name, a joint it lacks following the model's root.
    std::map<int, int> skinOf;
    const auto frameHere = [&](int frame) {
        return frame < 0 ? -1 : findFrameIndex(source->frameData_[size_t(frame)].name);
    };
    for (const auto& mesh : source->meshes_)
    {
        auto copy = std::make_shared<ModelMesh>(*mesh);
        copy->id = NewModelMeshId();
        copy->frame = frameHere(mesh->frame);
        // The copy starts in normal draw order, whatever the source had set.
        copy->drawToEnd = false;
        if (mesh->skin >= 0)
        {
            // skinOf maps each source skin to its copy here, so meshes that share a skin keep
            // sharing one. The first mesh with source skin 2 adds it at skins_.size(), and later
            // ones reuse that index.
            auto [it, added] = skinOf.emplace(mesh->skin, int(skins_.size()));
            if (added)
            {
                ModelSkin skin = source->skins_[size_t(mesh->skin)];
                for (int& joint : skin.joints)
                    joint = frameHere(joint);
                skins_.push_back(std::move(skin));
            }
            copy->skin = it->second;
        }
        meshes_.push_back(std::move(copy));
    }
    // Merging the same file again overwrites the name recorded for it.
    mergedNames_[source->file_] = source->name_;
    return 0;
}

int CModelResource::eraseMesh(const char* file, const char* mesh)
{
    if (!file)
        return -1;
    const size_t before = meshes_.size();
    // Unlike select, the file name must be given and is compared exactly. Skins that the erased
    // meshes used are kept.
    std::erase_if(meshes_, [&](const auto& m) { return m->file == file && matches(mesh, m->name); });
    return meshes_.size() < before ? 0 : -1;
}

int CModelResource::setMeshVisible(const char* mesh, int visible)
{
    return setFileMeshVisible(nullptr, mesh, visible);
}

int CModelResource::setFileMeshVisible(const char* file, const char* mesh, int visible)
{
    const auto found = select(file, mesh);
    for (const auto& m : found)
        m->visible = visible != 0;
    // Returns -1 when no mesh matched, after setting every mesh that did.
    return found.empty() ? -1 : 0;
}

int CModelResource::getMeshVisible(const char* file, const char* mesh)
{
    const auto found = select(file, mesh);
    // Only the first selected mesh is reported, and no match reads as hidden.
    return !found.empty() && found.front()->visible ? 1 : 0;
}

int CModelResource::setMeshDrawToEnd(const char* file, const char* mesh)
{
    const auto found = select(file, mesh);
    for (const auto& m : found)
        m->drawToEnd = true;
    // Moves the selected meshes to the end in their order and keeps the rest in theirs: [A, B, C]
    // with B selected becomes [A, C, B].
    std::stable_partition(meshes_.begin(), meshes_.end(), [&](const auto& m) {
        return std::find(found.begin(), found.end(), m) == found.end();
    });
    return found.empty() ? -1 : 0;
}

int CModelResource::setMeshMaterialFlag(const char* mesh, int flag)
{
    const auto found = select(nullptr, mesh);
    for (const auto& m : found)
        m->materialFlag = flag;
    return found.empty() ? -1 : 0;
}

int CModelResource::getModelName(const char* file, char* buffer, int size)
{
    // A null file or this resource's own file name gives its own name. A merged file gives the
    // name addMesh recorded for it, and any other file gives -1.
    if (!file || file_ == file)
        return WriteName(name_, buffer, size);
    const auto found = mergedNames_.find(file);
    return found == mergedNames_.end() ? -1 : WriteName(found->second, buffer, size);
}

int CModelResource::getMeshName(int index, char* buffer, int size)
{
    return getFileMeshName(nullptr, index, buffer, size);
}

int CModelResource::getFileMeshCount(const char* file)
{
    return int(select(file, nullptr).size());
}

int CModelResource::getFileMeshName(const char* file, int index, char* buffer, int size)
{
    const auto mesh = fileMesh(file, index);
    return mesh ? WriteName(mesh->name, buffer, size) : -1;
}

int CModelResource::getMaterialCount(const char* mesh)
{
    return getFileMaterialCount(nullptr, mesh);
}

int CModelResource::getMaterialName(const char* mesh, int index, char* buffer, int size)
{
    return getFileMaterialName(nullptr, mesh, index, buffer, size);
}

int CModelResource::getFileMaterialCount(const char* file, const char* mesh)
{
    return int(materialsOf(file, mesh).size());
}

int CModelResource::getFileMaterialName(const char* file, const char* mesh, int index, char* buffer, int size)
{
    const auto materials = materialsOf(file, mesh);
    // index runs over the materials of all selected meshes, one mesh after another.
    return index >= 0 && size_t(index) < materials.size() ? WriteName(materials[size_t(index)]->name, buffer, size)
                                                          : -1;
}

int CModelResource::getMaterialVisible(const char* scope, const char* mesh, const char* material, int* out)
{
    // The first matching material answers. out may be null, in which case only the 0 or -1 result
    // tells whether a material matched.
    for (const ModelMaterial* m : materialsOf(scope, mesh))
        if (matches(material, m->name))
        {
            if (out)
                *out = m->state.visible;
            return 0;
        }
    return -1;
}

int CModelResource::visitMaterials(const char* scope, const char* mesh, const char* material, const Visit& visit)
{
    // A texture the file names must not come after one set here.
    makeTextures();
    int count = 0;
    for (const auto& m : select(scope, mesh))
        for (ModelMaterial& each : m->materials)
            if (matches(material, each.name))
                visit(each.state), ++count;
    return count;
}

int CModelResource::addMotion(NamedMotion motion)
{
    auto shared = std::make_shared<const NamedMotion>(std::move(motion));
    // A motion with the same name is replaced where it stands, so the order of motions is kept.
    // The shared pointer is swapped; the old motion is not changed.
    for (auto& existing : motions_)
        if (existing->name == shared->name)
        {
            existing = std::move(shared);
            return 0;
        }
    motions_.push_back(std::move(shared));
    return 0;
}

int CModelResource::refuse(const std::string& file, const std::string& reason) const
{
    // Returns -1 whether or not a reporter is set.
    if (report_)
        report_(file, reason);
    return -1;
}

int CModelResource::loadMotion(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || !*path)
        return refuse("", "no file name was given");
    // A file that cannot be read is reported with an empty reason.
    if (!read_(path, bytes))
        return refuse(path, "");
    NamedMotion motion;
    std::string error;
    if (!ReadMotionFile(bytes.data(), bytes.size(), motion.clip, &error))
        return refuse(path, "not a motion file that can be read (" + error + ")");
    // The motion is named after the file's stem, so it replaces any motion of that name.
    motion.name = ModelStemName(path);
    return addMotion(std::move(motion));
}

int CModelResource::eraseMotion(const char* name)
{
    if (!name)
        return -1;
    const size_t before = motions_.size();
    std::erase_if(motions_, [&](const auto& m) { return m->name == name; });
    return motions_.size() < before ? 0 : -1;
}

int CModelResource::loadMorph(int kind, const char* name, const char* file)
{
    std::vector<uint8_t> bytes;
    MorphTargetFile morph;
    std::string error;
    // Only kind 1 is read. A null or empty name, or a null file, gives -1 without a report.
    if (kind != 1 || !name || !*name || !file)
        return -1;
    if (!read_(file, bytes))
        return refuse(file, "");
    if (!ReadMorphFile(bytes.data(), bytes.size(), morph, &error))
        return refuse(file, "not a morph file that can be read (" + error + ")");
    const size_t vertices = morph.positions.size();
    // One target for every mesh it fits: they share its deltas.
    ModelMorphTarget target;
    target.name = name;
    target.positions = MorphDeltas(std::move(morph.positions));
    target.normals = MorphDeltas(std::move(morph.normals));
    target.loaded = true;
    // Measured before any mesh changes, to compare with the holdings afterwards.
    const ModelHoldings before = holdings();
    TargetChanges changes;
    for (const auto& mesh : meshes_)
        if (mesh->name == morph.mesh && mesh->vertices.size() == vertices)
        {
            // A target with the same name is taken out first, so loading it again replaces it
            // instead of adding a second copy.
            changes.erase(*mesh, [&](const ModelMorphTarget& t) { return t.name == name; });
            // Checked after that removal, so a replacement still fits at the limit. A refusal
            // undoes every mesh changed so far.
            if (mesh->morphs.size() >= size_t(MaxMeshMorphTargets))
            {
                changes.undo();
                return refuse(file, "mesh " + mesh->name + " holds " + std::to_string(mesh->morphs.size()) +
                                        " morph targets, the most a mesh may hold for one more");
            }
            changes.append(*mesh, target);
        }
    // Every fitting mesh records a change, so an empty list means no mesh had that name and vertex
    // count.
    if (changes.empty())
        return refuse(file, "the model has no mesh named " + morph.mesh + " with " + std::to_string(vertices) +
                                " vertices");
    const std::string refusal = holdings().refusal(before, "the model with this morph");
    if (refusal.empty())
        return 0;
    // Over budget, every mesh goes back to its earlier targets and geometry.
    changes.undo();
    return refuse(file, refusal);
}

int CModelResource::eraseMorph(const char* name, const char* target)
{
    if (!name)
        return -1;
    TargetChanges changes;
    for (const auto& mesh : meshes_)
        if (matches(target, mesh->name))
            changes.erase(*mesh, [&](const ModelMorphTarget& t) { return t.name == name; });
    // The removals are never undone, so the affected meshes keep their new geometry. Returns -1
    // when no mesh lost a target.
    return changes.empty() ? -1 : 0;
}

int CModelResource::clearMorph(const char* name)
{
    TargetChanges changes;
    for (const auto& mesh : meshes_)
        changes.erase(*mesh, [&](const ModelMorphTarget& t) { return t.loaded && matches(name, t.name); });
    return 0;
}

} // namespace Kavro
