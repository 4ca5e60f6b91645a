#pragma once

#include "scene/CMaterialSettings.h"
#include "scene/CSceneFrame.h"
#include "scene/GltfModelReader.h"
#include "scene/ModelBudget.h"

#include <kavro/IModelResource.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Kavro
{

// A loaded model: frames, skins, meshes with their materials (the defaults a new scene model starts from),
// morph targets and motions. Meshes are shared with the scene models and the renderer; a morph target loaded
// or erased changes its meshes in place and gives them new geometry, so the renderer uploads them again.
class CModelResource : public CMaterialSettings<IModelResource>
{
public:
    // Makes a texture from an image file's bytes (null when it does not decode).
    using TextureMaker = std::function<Ref<ITexture>(std::span<const uint8_t> encoded, const std::string& name)>;

    // How a model reads files: file those a script names (the model, its motions and morphs), namedFile those
    // the model file refers to (its buffers and pictures).
    struct Readers
    {
        ModelFileReader file;
        ModelFileReader namedFile;
    };

    // Null when the file cannot be read or is broken (the reason in error). readFile reads the model, its
    // motion and morph files and anything the model refers to; makeTexture may be empty (no textures).
    static CModelResource* load(const std::string& path, ModelFileReader readFile, TextureMaker makeTexture,
                                std::string* error = nullptr);
    // The same over the model file's bytes, already in memory; the meshes keep them (ModelContents::buffers).
    static CModelResource* load(const std::string& path, const ModelBytes& file, Readers readers,
                                TextureMaker makeTexture, std::string* error = nullptr);
    // Told what went wrong with a motion or morph file that loadMotion or loadMorph refused: the reason, or
    // empty when the file cannot be read at all.
    using FailureReport = std::function<void(const std::string& file, const std::string& reason)>;
    void setFailureReport(FailureReport report) { report_ = std::move(report); }
    ~CModelResource() override;

    int addMesh(IModelResource* other) override;
    int eraseMesh(const char* file, const char* mesh) override;
    int setMeshVisible(const char* mesh, int visible) override;
    int getMeshVisible(const char* file, const char* mesh) override;
    int getModelName(const char* file, char* buffer, int size) override;
    int getMeshCount() override { return int(meshes_.size()); }
    int getMeshName(int index, char* buffer, int size) override;
    int getFileMeshCount(const char* file) override;
    int getFileMeshName(const char* file, int index, char* buffer, int size) override;
    int getMaterialCount(const char* mesh) override;
    int getMaterialName(const char* mesh, int index, char* buffer, int size) override;
    int getFileMaterialCount(const char* file, const char* mesh) override;
    int getFileMaterialName(const char* file, const char* mesh, int index, char* buffer, int size) override;
    int getMaterialVisible(const char* scope, const char* mesh, const char* material, int* out) override;
    int loadMotion(const char* path) override;
    int eraseMotion(const char* name) override;
    int loadMorph(int kind, const char* name, const char* file) override;
    int eraseMorph(const char* name, const char* target) override;
    int clearMorph(const char* name) override;
    ISceneFrame* findFrame(const char* name) override;
    int needsAuxiliary() override { return 0; }
    int setMeshMaterialFlag(const char* mesh, int flag) override;
    int setFileMeshVisible(const char* file, const char* mesh, int visible) override;
    int setMeshDrawToEnd(const char* file, const char* mesh) override;

    // What scene models read.
    const std::vector<ModelFrameData>& frameData() const { return frameData_; }
    CSceneFrame* frame(size_t index) const { return frames_[index].get(); }
    int findFrameIndex(const std::string& name) const;
    const std::vector<ModelSkin>& skins() const { return skins_; }
    // In drawing order: meshes marked draw-to-end last, in the order they were marked. Their textures are
    // made on the first call.
    const std::vector<std::shared_ptr<ModelMesh>>& meshes() const
    {
        makeTextures();
        return meshes_;
    }
    const std::vector<std::shared_ptr<const NamedMotion>>& motions() const { return motions_; }
    const std::string& file() const { return file_; }
    // What the model holds now, as its budgets count it (kavro/Limits.h): what was loaded with it and what
    // was added since; textures not made yet at the size their pictures declare.
    ModelHoldings holdings() const;

private:
    CModelResource(std::string path, ModelFileReader readFile, TextureMaker makeTexture);
    bool build(ModelContents&& contents);
    int visitMaterials(const char* scope, const char* mesh, const char* material, const Visit& visit) override;
    // Meshes of file (null: every file) named mesh (null: every name).
    std::vector<std::shared_ptr<ModelMesh>> select(const char* file, const char* mesh) const;
    // The n-th mesh of file, or null.
    std::shared_ptr<ModelMesh> fileMesh(const char* file, int index) const;
    // Every material of the matching meshes, in mesh order.
    std::vector<const ModelMaterial*> materialsOf(const char* file, const char* mesh) const;
    int addMotion(NamedMotion motion);
    // Adds the meshes' holdings to held.
    void countMeshes(ModelHoldings& held) const;
    // The textures of the model file's materials, decoded now if they were not yet.
    void makeTextures() const;
    // -1 after reporting why file failed.
    int refuse(const std::string& file, const std::string& reason) const;

    std::string path_;
    std::string file_;
    std::string name_;
    ModelFileReader read_;
    TextureMaker makeTexture_;
    FailureReport report_;
    std::vector<ModelFrameData> frameData_;
    std::vector<Ref<CSceneFrame>> frames_;
    std::vector<ModelSkin> skins_;
    std::vector<std::shared_ptr<ModelMesh>> meshes_;
    std::vector<std::shared_ptr<const NamedMotion>> motions_;
    // Names of the models merged in, by file.
    std::map<std::string, std::string> mergedNames_;
    // The pictures the model file's materials use, decoded when the meshes are first read (a scene model made,
    // a material set, the meshes taken by another model): a file whose meshes a model refuses to take is never
    // decoded. Null once made.
    struct PendingTextures
    {
        // The file's images and the buffers they lie in.
        ModelContents contents;
        // Per image: its bytes decoded, by the size its header declares (0: it does not say).
        std::vector<size_t> declared;
        // Per mesh of the file, by id, per material: its image, or -1.
        std::map<uint32_t, std::vector<int>> imagesOf;
        // What makes them (it may hold the render device): let go with them.
        TextureMaker make;
    };
    mutable std::unique_ptr<PendingTextures> pending_;
};

// The file name of a path: the part after its last '/' or '\'.
std::string ModelFileName(const std::string& path);
// The same without its extension: how motions are named.
std::string ModelStemName(const std::string& path);
// A process-wide new mesh id.
uint32_t NewModelMeshId();

} // namespace Kavro
