/*
 * Builds chunk files in memory: fields are appended to one byte vector, while a stack of offsets
 * remembers the size fields whose values are not yet known. Begin and BeginContainer push such an
 * offset and End pops the latest and fills it in, so chunks nest purely by call order, and a Write
 * function closes what it opened. Those functions turn fixture structs into chunks, and the file
 * builders put them in a container that Finish closes. The order of the calls is the file layout,
 * so moving one changes the bytes.
 */
#include "vex/testing/qofr_fixture.h"

#include <cstring>

namespace Vex::testing {

// Copies exactly four bytes and no NUL, so the pointer must have four readable bytes behind it.
QofrFixture& QofrFixture::Tag(const char* tag) {
    bytes_.insert(bytes_.end(), tag, tag + 4);
    return *this;
}

QofrFixture& QofrFixture::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

QofrFixture& QofrFixture::U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

QofrFixture& QofrFixture::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

QofrFixture& QofrFixture::Identity3x3() {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) F32(c == r ? 1.0f : 0.0f);
    return *this;
}

QofrFixture& QofrFixture::Str(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    // Rounds the length plus its NUL up to a multiple of 4: 3 characters get one zero, 4 get four,
    // and an empty text becomes four zeros.
    const size_t padded = (text.size() + 4) / 4 * 4;
    return Zeros(padded - text.size());
}

QofrFixture& QofrFixture::Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

QofrFixture& QofrFixture::Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}

QofrFixture& QofrFixture::BeginContainer(const char* form) {
    Tag("QOFR");
    // An offset is kept, not a pointer, because the vector may reallocate as it grows. The form
    // tag comes after the size field and so counts towards it.
    open_.push_back(bytes_.size());
    U32(0);
    return Tag(form);
}

QofrFixture& QofrFixture::Begin(const char* tag, uint32_t version) {
    Tag(tag);
    open_.push_back(bytes_.size());
    U32(0);
    return U32(version);
}

// Needs an open chunk, since back() on an empty stack is undefined. The size leaves out the tag
// and the size field but includes the version: a first chunk with 12 bytes of fields has its
// offset at 4 and ends at 24, giving 24 - 4 - 4 = 16.
QofrFixture& QofrFixture::End() {
    const size_t at = open_.back();
    open_.pop_back();
    const uint32_t size = static_cast<uint32_t>(bytes_.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(size >> (8 * i));
    return *this;
}

// Closes from the innermost chunk outwards and returns a copy, so the writer keeps its bytes.
std::vector<uint8_t> QofrFixture::Finish() {
    while (!open_.empty()) End();
    return bytes_;
}

GeomFixture GeomFixture::Triangle(uint32_t version) {
    GeomFixture g;
    g.version = version;
    g.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    g.uvs = {0, 0, 1, 0, 0, 1};
    g.indices = {0, 1, 2};
    return g;
}

void WriteGeom(QofrFixture& w, const GeomFixture& g) {
    const uint32_t v = g.version;
    const uint32_t n = g.VertexCount();
    // Versions outside 103 to 199 have no set count field, so they get exactly one set per vertex
    // whatever texSets says.
    const uint32_t sets = v >= 103 && v <= 199 ? g.texSets : 1;
    w.Begin("GEOM", v).U32(g.flags);
    if (v >= 201) w.U32(g.extraStreams);
    // A nonzero faceCount is written as given, even when it disagrees with the indices.
    w.F32(g.value).U32(n).U32(g.faceCount ? g.faceCount : static_cast<uint32_t>(g.indices.size() / 3));
    w.U32(static_cast<uint32_t>(g.indices.size())).U32(static_cast<uint32_t>(g.faceNormals.size() / 3));
    if (v >= 103 && v <= 199) w.U32(g.texSets);
    if (v >= 102) w.U32(g.weights);
    if (v >= 200) w.Str(g.boneName);
    for (uint32_t i = 0; i < n; ++i) {
        w.Vec3(g.positions[3 * i], g.positions[3 * i + 1], g.positions[3 * i + 2]);
        for (uint32_t s = 0; s < sets; ++s) {
            // The stride is texSets even when only one set is written, so the first set of each
            // vertex is picked. With two sets, vertex 1 and set 1 start at (1 * 2 + 1) * 2 = 6.
            // Missing coordinates become 0, which keeps the vertex size fixed.
            const size_t at = (size_t{i} * g.texSets + s) * 2;
            w.F32(at < g.uvs.size() ? g.uvs[at] : 0.0f).F32(at + 1 < g.uvs.size() ? g.uvs[at + 1] : 0.0f);
        }
    }
    for (uint16_t i : g.indices) w.U16(i);
    if (n) {
        // Writes 3 * n floats however many normals were given: short lists are filled with zeros
        // and long ones cut, so later fields stay in place.
        for (uint32_t i = 0; i < 3 * n; ++i) w.F32(i < g.normals.size() ? g.normals[i] : 0.0f);
        if (v >= 104 && v <= 199) {
            for (uint32_t i = 0; i < n; ++i) w.U32(i < g.colours.size() ? g.colours[i] : 0u);
        }
    }
    for (float f : g.faceNormals) w.F32(f);
    if ((g.extraStreams & 1) && n) {
        for (uint32_t i = 0; i < 3 * n; ++i) w.F32(i < g.extra.size() ? g.extra[i] : 0.0f);
    }
    // Must come before End, so that the declared size covers the padding.
    w.Zeros(g.padding);
    w.End();
}

void WriteMatl(QofrFixture& w, const MatlFixture& m) {
    w.Begin("MATL", m.version).Str(m.name).U32(static_cast<uint32_t>(m.properties.size()));
    for (const auto& [key, value] : m.properties) w.Str(key).Str(value);
    w.U32(m.flag).F32(m.value);
    // The four colours have no count in front, unlike the properties and textures.
    for (const auto& colour : m.colours) w.F32(colour[0]).F32(colour[1]).F32(colour[2]);
    w.F32(m.power).U32(static_cast<uint32_t>(m.textures.size()));
    for (const auto& t : m.textures) w.U32(t.slot).Str(t.name).F32(t.value);
    w.End();
}

void WriteInfl(QofrFixture& w, const std::vector<InflBoneFixture>& bones, uint32_t version) {
    w.Begin("INFL", version).U32(static_cast<uint32_t>(bones.size()));
    for (const InflBoneFixture& b : bones) {
        w.Str(b.name).Str(b.parent).Vec3(b.position[0], b.position[1], b.position[2]).Identity3x3();
        w.U32(static_cast<uint32_t>(b.groups.size()));
        for (const InflGroupFixture& g : b.groups) {
            w.U32(g.chunk).U32(static_cast<uint32_t>(g.records.size()));
            // A record takes 20 bytes: the vertex, its weight and three zero floats.
            for (const InflRecordFixture& r : g.records) w.U32(r.vertex).F32(r.weight).F32(0).F32(0).F32(0);
        }
    }
    w.End();
}

// Children are written before End, so a bone's size covers its whole subtree. A leaf with a
// one-letter name has size 4 + 4 + 12 + 16 + 4 = 40.
void WriteBone(QofrFixture& w, const BoneFixture& b) {
    w.Begin("BONE", b.version).Str(b.name).Vec3(b.position[0], b.position[1], b.position[2]).Quat(0, 0, 0, 1);
    w.U32(static_cast<uint32_t>(b.children.size()));
    for (const BoneFixture& c : b.children) WriteBone(w, c);
    w.End();
}

void WriteInfo(QofrFixture& w, uint32_t version, uint32_t chunks, uint32_t maxWeights, uint32_t skinBones) {
    w.Begin("INFO", version).Vec3(0, 0, 0).Quat(0, 0, 0, 1).U32(chunks);
    if (version >= 102) w.U32(maxWeights).U32(skinBones);
    // Tests for equality, so a version above 104 gets the two counts but not the six floats. The
    // size is 36 below 102, 44 for 102 and 103, and 68 for 104.
    if (version == 104) {
        for (int i = 0; i < 6; ++i) w.F32(9.5f);
    }
    w.End();
}

void WriteChunk(QofrFixture& w, const MatlFixture& m, const GeomFixture& g) {
    w.Begin("CHNK", 100).U32(0);
    WriteMatl(w, m);
    WriteGeom(w, g);
    w.End();
}

// Each geometry gets a default material. An empty list still gives a valid container holding an
// INFO with a count of 0.
std::vector<uint8_t> IndexedMeshFile(const std::vector<GeomFixture>& chunks) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 103, static_cast<uint32_t>(chunks.size()));
    for (const GeomFixture& g : chunks) WriteChunk(w, MatlFixture{}, g);
    return w.Finish();
}

// All four counts come first, in the same order as the arrays behind them.
void WritePmin(QofrFixture& w, const PminFixture& p) {
    w.Begin("PMIN", p.version);
    w.U32(static_cast<uint32_t>(p.positions.size())).U32(static_cast<uint32_t>(p.changes.size()));
    w.U32(static_cast<uint32_t>(p.chunkSteps.size())).U32(static_cast<uint32_t>(p.steps.size()));
    for (uint32_t v : p.positions) w.U32(v);
    for (const auto& c : p.changes) w.U32(c.vertexDelta).U32(c.faceDelta).U32(c.indexDelta).U32(c.positionCount);
    for (const auto& cs : p.chunkSteps) w.U32(cs.chunk).U32(cs.changeCount);
    for (uint32_t v : p.steps) w.U32(v);
    w.End();
}

// A null pmin gives the same bytes as IndexedMeshFile. The chunk count in INFO does not include
// the PMIN.
std::vector<uint8_t> ProgressiveMeshFile(const std::vector<GeomFixture>& chunks, const PminFixture* pmin) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 103, static_cast<uint32_t>(chunks.size()));
    for (const GeomFixture& g : chunks) WriteChunk(w, MatlFixture{}, g);
    if (pmin) WritePmin(w, *pmin);
    return w.Finish();
}

void WriteLodGeom(QofrFixture& w, const GeomFixture& g) {
    const uint32_t v = g.version;
    const uint32_t n = g.VertexCount();
    w.Begin("GEOM", v).U32(g.flags);
    if (v >= 201) w.U32(g.extraStreams);
    w.F32(g.value).U32(n).U32(g.faceCount ? g.faceCount : static_cast<uint32_t>(g.indices.size() / 3));
    w.U32(static_cast<uint32_t>(g.indices.size())).U32(static_cast<uint32_t>(g.faceNormals.size() / 3));
    if (v >= 102) w.U32(g.weights);
    if (v >= 103) w.Str(g.boneName);
    for (uint32_t i = 0; i < n; ++i) {
        w.F32(g.positions[3 * i]).F32(g.positions[3 * i + 1]).F32(g.positions[3 * i + 2]);
        // Reads uvs as one pair per vertex and ignores texSets, unlike WriteGeom: vertex 1 starts
        // at uvs[2].
        w.F32(2 * i < g.uvs.size() ? g.uvs[2 * i] : 0.0f).F32(2 * i + 1 < g.uvs.size() ? g.uvs[2 * i + 1] : 0.0f);
    }
    for (uint16_t i : g.indices) w.U16(i);
    for (uint32_t i = 0; i < 3 * n; ++i) w.F32(i < g.normals.size() ? g.normals[i] : 0.0f);
    for (float f : g.faceNormals) w.F32(f);
    if ((g.extraStreams & 1) && n) {
        for (uint32_t i = 0; i < 3 * n; ++i) w.F32(i < g.extra.size() ? g.extra[i] : 0.0f);
    }
    w.Zeros(g.padding);
    w.End();
}

namespace {

// Serves both bone lists, which share one record layout: names, position, then matrix.
void WriteLodBones(QofrFixture& w, const char* tag, const std::vector<LodBoneFixture>& bones) {
    w.Begin(tag, 100).U32(static_cast<uint32_t>(bones.size()));
    for (const LodBoneFixture& b : bones) w.Str(b.name).Str(b.parent).Vec3(b.position[0], b.position[1], b.position[2]).Identity3x3();
    w.End();
}

} // namespace

std::vector<uint8_t> LodMeshFile(const LodFixture& f) {
    QofrFixture w;
    w.BeginContainer("LODM");
    w.Begin("INFO", 100).Vec3(0, 0, 0).Quat(0, 0, 0, 1).U32(static_cast<uint32_t>(f.levels.size())).U32(f.calcPoint);
    w.F32(f.offset).F32(f.multiplier).F32(f.animationCutOff).F32(f.renderCutOff).F32(f.attachmentCutOff);
    w.U32(static_cast<uint32_t>(f.entries.size()));
    for (const LodEntryFixture& e : f.entries) {
        w.U32(e.level).Str(e.name);
        // The flag is a single byte without padding, so the next entry may start off a 4-byte
        // boundary: a one-letter name makes an entry of 4 + 4 + 1 = 9 bytes.
        w.Bytes().push_back(e.animated ? 1 : 0);
    }
    w.End();
    w.Begin("MATT", 100).U32(static_cast<uint32_t>(f.materials.size()));
    for (const MatlFixture& m : f.materials) WriteMatl(w, m);
    w.End();
    if (!f.table.empty()) WriteLodBones(w, "BONT", f.table);
    if (!f.tree.empty()) WriteLodBones(w, "RBOT", f.tree);
    if (!f.points.empty()) {
        w.Begin("ATCH", 100).U32(static_cast<uint32_t>(f.points.size()));
        // The matrix comes before the position here, the reverse of the bone records.
        for (const LodPointFixture& p : f.points) w.Str(p.name).Identity3x3().Vec3(p.position[0], p.position[1], p.position[2]);
        w.End();
    }
    for (const LodLevelFixture& level : f.levels) {
        w.Begin("MESH", 100).U32(static_cast<uint32_t>(level.parts.size())).U32(level.mostWeights).U32(level.mostBones);
        w.F32(level.distance);
        if (level.weights) {
            w.Begin("LODB", 100);
            // Runs over the bone table, not boneWeights, because no bone count is written. With
            // three table bones and one weight list, the last two bones get a group count of 0;
            // lists beyond the table are dropped.
            for (size_t b = 0; b < f.table.size(); ++b) {
                // A named object, so that groups can refer to either vector without a copy and
                // stay valid through the loop body.
                const std::vector<InflGroupFixture> none;
                const auto& groups = b < level.boneWeights.size() ? level.boneWeights[b] : none;
                w.U32(static_cast<uint32_t>(groups.size()));
                for (const InflGroupFixture& g : groups) {
                    w.U32(g.chunk).U32(static_cast<uint32_t>(g.records.size()));
                    for (const InflRecordFixture& r : g.records) w.U32(r.vertex).F32(r.weight).F32(0).F32(0).F32(0);
                }
            }
            w.End();
        }
        for (size_t j = 0; j < level.parts.size(); ++j) {
            const LodPartFixture& part = level.parts[j];
            w.Begin("LCHK", 100).U32(static_cast<uint32_t>(j)).U32(part.material);
            WriteLodGeom(w, part.geom);
            if (part.neighbours) {
                w.Begin("NINF", 100);
                // Takes the faces from the indices, not from faceCount: one triangle gives 12 zero
                // bytes and a size of 16.
                w.Zeros(12 * (part.geom.indices.size() / 3));
                w.End();
            }
            w.End();
        }
        w.End();
    }
    return w.Finish();
}

// The part uses material 0 and has no neighbours, and weights stays false, so the level has
// neither NINF nor LODB.
LodLevelFixture LodTriangleLevel(float distance) {
    LodLevelFixture level;
    level.distance = distance;
    level.parts.push_back({0, GeomFixture::Triangle(), false});
    return level;
}

} // namespace Vex::testing
