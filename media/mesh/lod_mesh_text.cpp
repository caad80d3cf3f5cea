// Building a level-of-detail definition from its text description: one indexed mesh file
// per level, distance levels first, then named entries.
#include <algorithm>

#include "media/mesh/lod_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"
#include "vex/base/ascii.h"
#include "vex/base/config.h"
#include "vex/gfx/display.h"

namespace Vex {

namespace {

// The mesh name taken relative to the resource's folder; empty when the name is absolute or
// has a ".." component, so that a level never reaches outside its asset.
std::string RelativeToResource(const Resource* resource, const std::string& name) {
    // An empty name gives the same empty result as a refused one, so the caller has a single value
    // to test for.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return {};
    size_t start = 0;
    // The walk compares whole components, so "a..b" passes while "sub/../../near.imtxt" is refused
    // at its second component. Using <= lets the last component be checked as well; after it start
    // becomes size + 1 and the loop ends.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("\\/", start), name.size());
        if (name.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    const std::string owner = resource ? resource->GetName() : std::string();
    const size_t cut = owner.find_last_of("\\/");
    // With the owner "models/body.lm.txt" the name "near.imtxt" becomes "models/near.imtxt". An
    // owner without a folder, or no resource at all, leaves the name as it was.
    return cut == std::string::npos ? name : owner.substr(0, cut + 1) + name;
}

// Only the text is lowered, so the suffix must be given in lower case. The size test comes first
// because the subtraction would wrap round for a shorter text.
bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && AsciiLowered(text.substr(text.size() - suffix.size())) == suffix;
}

} // namespace

// Digits and dots alone decide, so an empty value counts as numeric, while "-5" or "1e3" counts as
// a name.
bool KorvalIndexedMeshLODDefinition::IsNumericText(const std::string& name) {
    return name.find_first_not_of("1234567890.") == std::string::npos;
}

// The comparison is exact. Entry names are stored in lower case, so the caller has to lower the
// name before asking.
bool KorvalIndexedMeshLODDefinition::HasEntryName(const std::string& name) const {
    if (!entries_) return false;
    return std::any_of(entries_->begin(), entries_->end(), [&](const LODEntry& e) { return e.name == name; });
}

// Levels and entries are filled in while the description is walked, so an error can leave them
// partly filled. The path, level count, offset, multiplier and cut-offs are set only after every
// mesh has loaded.
int32_t KorvalIndexedMeshLODDefinition::LoadLODMeshText(Display* display, MaterialManager* materials,
                                                        Resource* resource, const std::string& fileName,
                                                        uint32_t defaultColour) {
    displaySkinning_ = display && display->GetCapability(26);
    ConfigParser parser;
    // This starting value stands when the database cannot read the file, so that case ends in the
    // same error as a failed parse.
    int32_t parsed = ConfigParser::kCannotOpen;
    // A resource with a database is read through that database alone, with no second try on disk.
    // The file name is opened directly only when there is no database.
    if (ResourceDatabase* database = resource ? resource->GetDatabase() : nullptr) {
        std::vector<uint8_t> bytes;
        if (database->ReadFile(fileName, bytes))
            parsed = parser.ParseText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
        parsed = parser.ParseFile(fileName);
    }
    if (parsed != ConfigParser::kOk) return RES_FILE_OPEN_ERROR;
    // The cast drops everything past the hundredths: 1.005 gives 100 and is accepted, while 0.99
    // stays below 100 and is refused.
    if (static_cast<int32_t>(parser.GetVersion() * 100.0f) != 100) return RES_FILE_VERSION_ERROR;

    const ConfigData& root = parser.GetRoot();
    size_t count = 0;
    for (const ConfigData* m = root.GetChild("mesh"); m; m = m->GetNextSibling()) ++count;
    if (count == 0) return RES_FILE_FORMAT_ERROR;
    // New vectors are made instead of clearing the old ones, so a holder of the earlier shared
    // pointers keeps its data unchanged by this load.
    levels_ = std::make_shared<std::vector<LODLevel>>();
    levels_->reserve(count);
    entries_ = std::make_shared<std::vector<LODEntry>>();
    entries_->reserve(count);
    distances_.clear();

    std::vector<std::string> loaded;  // one mesh name per level, in level order
    const ConfigData* item = root.GetChild("mesh");
    float previous = 0.0f;
    // The first value that is not numeric ends the distance levels; everything from there on must
    // be a named entry.
    while (item && IsNumericText(item->GetValue())) {
        const float distance = item->GetFloat(0.0f);
        const ConfigData* name = item->GetChild("name");
        if (!name) return RES_FILE_FORMAT_ERROR;
        // Distances must rise strictly, so 5 followed by 5 is refused. The first level is exempt,
        // which lets it start at 0 although previous is also 0.
        if (!loaded.empty() && !(distance > previous)) return RES_FILE_FORMAT_ERROR;
        // No search for an already loaded file is made here: each distance gets its own level,
        // which keeps distances_[i] matched to levels_[i].
        if (int32_t r = LoadLevelMesh(resource, display, materials, name->GetValue(), defaultColour, loaded.empty()))
            return r;
        loaded.push_back(name->GetValue());
        distances_.push_back(distance);
        previous = distance;
        item = item->GetNextSibling();
    }
    // A description that begins with a named entry stops here, since the first level, which
    // supplies the skeleton, has to be a distance level.
    if (loaded.empty()) return RES_FILE_FORMAT_ERROR;
    for (; item; item = item->GetNextSibling()) {
        const std::string entryName = AsciiLowered(item->GetValue());
        // Lowering first makes "Shadow" and "shadow" duplicates. The numeric test refuses a
        // distance level that follows a named entry.
        if (HasEntryName(entryName) || IsNumericText(entryName)) return RES_FILE_FORMAT_ERROR;
        const ConfigData* name = item->GetChild("name");
        if (!name) return RES_FILE_FORMAT_ERROR;  // an entry without its mesh is refused
        const bool animated = item->GetChildInt("animated", 0) != 0 || AsciiLowered(item->GetChildText("animated")) == "true";
        // Names are compared as written, so another spelling of the same file loads a level of its
        // own. A match gives its position as the level: with near, mid and far loaded, "mid" gives
        // 1.
        const auto known = std::find(loaded.begin(), loaded.end(), name->GetValue());
        uint32_t level = static_cast<uint32_t>(known - loaded.begin());
        if (known == loaded.end()) {
            if (int32_t r = LoadLevelMesh(resource, display, materials, name->GetValue(), defaultColour, false))
                return r;
            // Levels loaded for entries follow the distance levels, so levels_ can be longer than
            // distances_.
            loaded.push_back(name->GetValue());
            level = static_cast<uint32_t>(levels_->size() - 1);
        }
        entries_->push_back({entryName, level, animated});
    }

    path_ = fileName;
    levelCount_ = static_cast<uint32_t>(levels_->size());
    offset_ = root.GetChildFloat("offset", 0.0f);
    multiplier_ = root.GetChildFloat("multiplier", 1.0f);
    animationCutOff_ = root.GetChildFloat("animationCutOff", 0.0f);
    renderCutOff_ = root.GetChildFloat("renderCutOff", 0.0f);
    attachmentCutOff_ = root.GetChildFloat("attachmentCutOff", 0.0f);
    const std::string point = AsciiLowered(root.GetChildText("calcPoint", "center"));
    // Any word other than "near" or "far" gives 0, the same as "center".
    calcPoint_ = point == "near" ? 1 : point == "far" ? 2 : 0;
    MakeLastDistanceLevelCurrent();
    ApplyAttachmentCulling();
    return RES_OK;
}

// Loads one mesh and appends it as the next level. The first one supplies the pose, skeleton and
// bone list; later ones must have the same point and bone counts and the same bone names.
int32_t KorvalIndexedMeshLODDefinition::LoadLevelMesh(Resource* resource, Display* display, MaterialManager* materials,
                                                      const std::string& meshName, uint32_t defaultColour,
                                                      bool isFirst) {
    auto mesh = std::make_unique<KorvalIndexedMeshDefinition>(options_);
    // Later meshes are given the bone names collected from the first, so the first level must have
    // loaded before them.
    if (!isFirst) mesh->SetSharedBoneTable(&boneNames_);
    const std::string name = RelativeToResource(resource, meshName);
    if (name.empty()) return RES_FILE_OPEN_ERROR;
    int32_t result = RES_OK;
    // The text form is recognised by its ending in any case. Every other name is read as a binary
    // mesh, which needs a database.
    if (EndsWithNoCase(name, "imtxt")) {
        result = mesh->ReadTextMesh(display, materials, resource, name, defaultColour);
    } else {
        ResourceDatabase* database = resource ? resource->GetDatabase() : nullptr;
        std::vector<uint8_t> bytes;
        if (!database || !database->ReadFile(name, bytes)) return RES_FILE_OPEN_ERROR;
        mesh->GetFileData().Assign(std::move(bytes));
        result = mesh->ReadIndexedMesh(display, materials, resource, name, defaultColour);
    }
    if (result != RES_OK) return result;

    if (isFirst) {
        position_ = mesh->GetPosition();
        orientation_ = mesh->GetOrientation();
        boundsMin_ = mesh->GetBoundsMin();
        boundsMax_ = mesh->GetBoundsMax();
        orientedBox_ = mesh->GetOrientedBox();
        points_ = mesh->GetPoints();
        skeletonRoot_.reset();
        if (ParticleBone* bone = mesh->GetSkeletonRoot()) {
            // release() hands the instance over, leaving skeletonRoot_ as its only owner. The cast
            // is unchecked and relies on a bone creating a bone.
            std::unique_ptr<Particle> copy = bone->CreateInstance();
            skeletonRoot_.reset(static_cast<ParticleBone*>(copy.release()));
        }
        influences_.clear();
        boneNames_.clear();
        for (const InfluenceDefinition& bone : mesh->GetInfluences()) {
            influences_.push_back({bone.name, bone.parentName, bone.position, bone.orientation, {}});
            boneNames_.push_back(bone.name);
        }
        // Indexed by bone, then by level: each bone starts with an empty list and gains one item
        // per loaded level.
        boneWeights_.assign(influences_.size(), {});
    } else if (mesh->GetPointCount() != GetPointCount() || mesh->GetBoneCount() != GetBoneCount()) {
        return RES_FILE_FORMAT_ERROR;
    }

    LODLevel level;
    level.chunkCount = mesh->GetChunkCount();
    level.vertexTotal = mesh->GetVertexTotal();
    level.faceTotal = mesh->GetFaceTotal();
    level.hardwareSkinned = mesh->GetHardwareSkinning();
    std::vector<GeometryChunk*> chunks;
    for (uint32_t c = 0; c < mesh->GetChunkCount(); ++c) chunks.push_back(mesh->GetChunk(c));
    level.chunks = ChunkArray::Sharing(chunks.data(), static_cast<uint32_t>(chunks.size()));
    level.materials = MaterialArray::Sharing(mesh->GetMaterials().data(), static_cast<uint32_t>(mesh->GetMaterials().size()));

    const Vector3 mine = boundsMax_ - boundsMin_;
    const Vector3 theirs = mesh->GetBoundsMax() - mesh->GetBoundsMin();
    // Squared diagonals are enough to compare sizes. The larger box replaces the old one whole;
    // the two are not merged. Extents of 4 by 4 give 32 against 8 for 2 by 2, so the first box
    // stays.
    if (theirs.x * theirs.x + theirs.y * theirs.y + theirs.z * theirs.z > mine.x * mine.x + mine.y * mine.y + mine.z * mine.z) {
        boundsMin_ = mesh->GetBoundsMin();
        boundsMax_ = mesh->GetBoundsMax();
    }
    // Every bone gets this level's weights: the groups of the level's bone of the same name.
    for (size_t b = 0; b < influences_.size(); ++b) {
        const auto& own = mesh->GetInfluences();
        // Matching by name lets a level list its bones in another order than the first level does.
        const auto same = std::find_if(own.begin(), own.end(),
                                       [&](const InfluenceDefinition& d) { return d.name == influences_[b].name; });
        if (same == own.end()) return RES_FILE_FORMAT_ERROR;  // a bone this level lacks
        boneWeights_[b].push_back(same->groups);
    }
    level.chunkBoneNames.resize(level.chunkCount);
    for (uint32_t c = 0; c < level.chunkCount; ++c) level.chunkBoneNames[c] = mesh->GetChunkBoneName(c);
    level.chunkBones.assign(level.chunkCount, nullptr);
    levels_->push_back(std::move(level));
    // The mesh is moved away last because the steps above still read from it.
    levelDefinitions_.push_back(std::move(mesh));
    return RES_OK;
}

} // namespace Vex
