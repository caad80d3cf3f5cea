#pragma once
// Test-side writer of chunked mesh files (QOFR containers with IDXM or LODM chunks), made
// independently of the program's own writer so that readers are tested on foreign bytes.
// Layouts: little-endian; a padded string is the text, a NUL and zeros to a multiple of 4
// from its start; a 3x3 matrix is nine floats by columns; a quaternion is (x, y, z, w).
#include <cstdint>
#include <string>
#include <vector>

namespace Vex::testing {

class QofrFixture {
public:
    // "QOFR", a size patched by End, and the form tag.
    QofrFixture& BeginContainer(const char* form);
    // A chunk header: tag, a size patched by End, the version.
    QofrFixture& Begin(const char* tag, uint32_t version);
    // Patches the innermost open size with the bytes written behind it.
    QofrFixture& End();
    // Patches every size still open.
    std::vector<uint8_t> Finish();

    QofrFixture& Tag(const char* tag);
    QofrFixture& U32(uint32_t v);
    QofrFixture& U16(uint16_t v);
    QofrFixture& F32(float v);
    QofrFixture& Vec3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    QofrFixture& Quat(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
    QofrFixture& Identity3x3();
    QofrFixture& Str(const std::string& text);
    QofrFixture& Raw(const std::vector<uint8_t>& bytes);
    QofrFixture& Zeros(size_t n);

    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

// One GEOM chunk. Fields a version does not carry are not written.
struct GeomFixture {
    uint32_t version = 201;
    uint32_t flags = 4;  // primitive code: triangle list
    uint32_t extraStreams = 0;
    float value = 0.0f;
    uint32_t faceCount = 0;  // 0: index count / 3
    uint32_t texSets = 1;    // written for versions 103 to 199 only
    uint32_t weights = 0;
    std::string boneName;
    std::vector<float> positions;  // three per vertex
    std::vector<float> uvs;        // two per vertex and texSets, vertex by vertex
    std::vector<uint16_t> indices;
    std::vector<float> normals;    // three per vertex; zeros when empty
    std::vector<uint32_t> colours; // one per vertex (versions 104 to 199); 0 when empty
    std::vector<float> faceNormals;
    std::vector<float> extra;      // three per vertex when extraStreams bit 0
    uint32_t padding = 0;          // bytes after the fields, inside the declared size

    uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
    // A triangle of three vertices with one texture set.
    static GeomFixture Triangle(uint32_t version = 201);
};

struct MatlFixture {
    uint32_t version = 103;
    std::string name = "body";
    std::vector<std::pair<std::string, std::string>> properties;
    uint32_t flag = 0;
    float value = 1.0f;
    float colours[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    float power = 20.0f;
    struct Texture {
        uint32_t slot;
        std::string name;
        float value;
    };
    std::vector<Texture> textures;
};

struct InflRecordFixture {
    uint32_t vertex;
    float weight;
};
struct InflGroupFixture {
    uint32_t chunk;
    std::vector<InflRecordFixture> records;
};
struct InflBoneFixture {
    std::string name, parent;
    float position[3] = {0, 0, 0};
    std::vector<InflGroupFixture> groups;
};

struct BoneFixture {
    uint32_t version = 100;
    std::string name;
    float position[3] = {0, 0, 0};
    std::vector<BoneFixture> children;
};

void WriteGeom(QofrFixture& w, const GeomFixture& g);
void WriteMatl(QofrFixture& w, const MatlFixture& m);
void WriteInfl(QofrFixture& w, const std::vector<InflBoneFixture>& bones, uint32_t version = 100);
void WriteBone(QofrFixture& w, const BoneFixture& b);
// INFO of an IDXM: fields by version (weights and bone count from 102, six floats in 104).
void WriteInfo(QofrFixture& w, uint32_t version, uint32_t chunks, uint32_t maxWeights = 0, uint32_t skinBones = 0);
// CHNK holding a MATL and a GEOM.
void WriteChunk(QofrFixture& w, const MatlFixture& m, const GeomFixture& g);

// A whole IDXM file of the given chunks (INFO version 103).
std::vector<uint8_t> IndexedMeshFile(const std::vector<GeomFixture>& chunks);

// The detail steps of a progressive mesh.
struct PminFixture {
    uint32_t version = 101;
    std::vector<uint32_t> positions;
    struct Change {
        uint32_t vertexDelta, faceDelta, indexDelta, positionCount;
    };
    std::vector<Change> changes;
    struct ChunkStep {
        uint32_t chunk, changeCount;
    };
    std::vector<ChunkStep> chunkSteps;
    std::vector<uint32_t> steps;  // chunk-step count per step
};

void WritePmin(QofrFixture& w, const PminFixture& p);
// A ".pm" file: the IDXM chunks, then the PMIN when given.
std::vector<uint8_t> ProgressiveMeshFile(const std::vector<GeomFixture>& chunks, const PminFixture* pmin);

// LODM files. Their GEOM carries one texture set and no colours, the weights per vertex
// from version 102 and the bone name from version 103; face normals are faceNormals / 3.
void WriteLodGeom(QofrFixture& w, const GeomFixture& g);

struct LodBoneFixture {
    std::string name, parent;
    float position[3] = {0, 0, 0};
};
struct LodPartFixture {
    uint32_t material = 0;
    GeomFixture geom;
    bool neighbours = false;  // a NINF of zero records, one per face
};
struct LodLevelFixture {
    float distance = 0.0f;  // -1.0: reached through an entry only
    uint32_t mostWeights = 0, mostBones = 0;
    bool weights = false;                               // write an LODB
    std::vector<std::vector<InflGroupFixture>> boneWeights;  // per bone of the table
    std::vector<LodPartFixture> parts;
};
struct LodEntryFixture {
    uint32_t level;
    std::string name;
    bool animated;
};
struct LodPointFixture {
    std::string name;
    float position[3] = {0, 0, 0};
};
struct LodFixture {
    uint32_t calcPoint = 0;
    float offset = 0.0f, multiplier = 1.0f, animationCutOff = 0.0f, renderCutOff = 0.0f, attachmentCutOff = 0.0f;
    std::vector<LodEntryFixture> entries;
    std::vector<MatlFixture> materials = {MatlFixture{}};
    std::vector<LodBoneFixture> table;  // BONT when not empty
    std::vector<LodBoneFixture> tree;   // RBOT when not empty, in file order
    std::vector<LodPointFixture> points;
    std::vector<LodLevelFixture> levels;
};

std::vector<uint8_t> LodMeshFile(const LodFixture& f);
// A level of one triangle chunk at the distance.
LodLevelFixture LodTriangleLevel(float distance);

} // namespace Vex::testing
