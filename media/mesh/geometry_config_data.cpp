/*
 * Turns a text chunk tree into plain lists of chunks, bones and points. LoadConfigData walks the
 * containers, while small helpers read each number list and check its length. A malformed list
 * does not end the walk: it clears a running result, so the caller can get false together with a
 * partly filled description. The lists are appended to and not cleared first, so a load expects a
 * fresh object.
 */
#include "media/mesh/geometry_config_data.h"

#include <algorithm>

namespace Vex {

namespace {

// A missing entry leaves `out` empty and counts as success. Otherwise the length must divide
// evenly: with a multiple of 3, six numbers pass and seven fail.
bool Floats(const ACSChunkRef& c, const char* name, std::vector<float>& out, size_t multiple) {
    out.clear();
    if (!c.HasChild(name)) return true;
    if (!c.GetFloats(name, out)) {
        // A single number is a list of one.
        out.assign(1, c.GetFloat(name, 0.0f));
    }
    return out.size() % multiple == 0;
}

// An absent entry leaves `v` as it was, so the caller's default stands. Six numbers pass the
// multiple check but fail here, because exactly three are wanted.
bool Vec(const ACSChunkRef& c, const char* name, Vector3& v) {
    std::vector<float> f;
    if (!Floats(c, name, f, 3)) return false;
    if (f.size() == 3) v = {f[0], f[1], f[2]};
    return f.empty() || f.size() == 3;
}

bool Quat(const ACSChunkRef& c, const char* name, Quaternion& q) {
    std::vector<float> f;
    if (!Floats(c, name, f, 4)) return false;
    if (f.size() == 4) q = {f[0], f[1], f[2], f[3]};
    return f.empty() || f.size() == 4;
}

// Negative numbers become 0 before the cast; -1 would otherwise turn into 4294967295.
uint32_t Count(const ACSChunkRef& c, const char* name, uint32_t fallback) {
    return static_cast<uint32_t>(std::max(0, c.GetInt(name, static_cast<int32_t>(fallback))));
}

} // namespace

Matrix3 MatrixOf(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix3 m;
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // The table above is written by rows, but the matrix stores columns one after another. For a
    // quarter turn about z (z = w = 0.7071), r[1][0] is 1 and goes to m.m[1], so the x axis turns
    // into the y axis.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m.m[col * 3 + row] = r[row][col];
    return m;
}

uint32_t GeometryConfigData::GetMaxVertices() const {
    uint32_t most = 0;
    for (const Chunk& c : chunks) most = std::max(most, c.VertexCount());
    return most;
}

bool GeometryConfigData::LoadConfigData(const ACSChunkRef& root) {
    bool ok = Vec(root, "position", position) && Quat(root, "orientation", orientation);
    maxWeights = Count(root, "max_weights", 0);
    skinBones = Count(root, "skin_bones", 0);

    const ACSChunkRef list = root.GetContainer("chunks");
    for (uint32_t i = 0; !list.IsEmpty() && i < list.GetChildCount(); ++i) {
        const ACSChunkRef c = list.GetContainerAt(i);
        // A skipped child takes no place in the list, so later chunks move up by one.
        if (c.IsEmpty()) continue;
        Chunk chunk;
        MeshMaterialRecord& m = chunk.material;
        m.name = c.GetString("material");
        m.flag = c.GetInt("flag", 0) != 0;
        m.value = c.GetFloat("value", 1.0f);
        m.display.power = c.GetFloat("power", 0.0f);
        const char* colourNames[4] = {"colour1", "colour2", "colour3", "colour4"};
        for (int k = 0; k < 4; ++k) {
            // Starting from the record's present colour means an absent entry writes the same
            // values back.
            Vector3 rgb{m.display.colours[k][0], m.display.colours[k][1], m.display.colours[k][2]};
            // The read stands before `&& ok` so that it still happens after an earlier failure.
            ok = Vec(c, colourNames[k], rgb) && ok;
            m.display.colours[k][0] = rgb.x;
            m.display.colours[k][1] = rgb.y;
            m.display.colours[k][2] = rgb.z;
        }
        const ACSChunkRef textures = c.GetContainer("textures");
        for (uint32_t t = 0; !textures.IsEmpty() && t < textures.GetChildCount(); ++t) {
            const ACSChunkRef e = textures.GetContainerAt(t);
            if (e.IsEmpty()) continue;
            m.textures.push_back({Count(e, "slot", 0), e.GetString("name"), e.GetFloat("value", 0.0f)});
        }
        chunk.texSets = Count(c, "texture_sets", 1);
        chunk.weights = Count(c, "weights", 0);
        chunk.boneName = c.GetString("bone");
        std::vector<float> indices;
        // A failing list stops the reads to its right, and more than 8 texture sets stop them all.
        // The earlier result comes last, so a fault in one chunk does not keep the next chunk's
        // lists from being read.
        ok = chunk.texSets <= 8 && Floats(c, "positions", chunk.positions, 3) &&
             Floats(c, "uvs", chunk.uvs, 1) && Floats(c, "normals", chunk.normals, 3) &&
             Floats(c, "face_normals", chunk.faceNormals, 3) && Floats(c, "indices", indices, 1) && ok;
        const uint32_t vertices = chunk.VertexCount();
        // Indices are 16 bits wide and reach 65535 at most, so 65536 vertices is the largest count
        // they can address.
        if (vertices > 65536) ok = false;
        for (float f : indices) {
            // The negated test also catches NaN. A refused index is left out of the list, and a
            // fraction is cut off on acceptance: 2.7 becomes 2.
            if (!(f >= 0.0f) || f >= static_cast<float>(vertices)) ok = false;  // an index must name a vertex
            else chunk.indices.push_back(static_cast<uint16_t>(f));
        }
        chunks.push_back(std::move(chunk));
    }

    const ACSChunkRef boneList = root.GetContainer("bones");
    for (uint32_t i = 0; !boneList.IsEmpty() && i < boneList.GetChildCount(); ++i) {
        const ACSChunkRef b = boneList.GetContainerAt(i);
        if (b.IsEmpty()) continue;
        InfluenceDefinition def;
        def.name = b.GetString("name");
        def.parentName = b.GetString("parent");
        Quaternion q;
        ok = Vec(b, "position", def.position) && Quat(b, "orientation", q) && ok;
        def.orientation = MatrixOf(q);
        const ACSChunkRef groups = b.GetContainer("groups");
        for (uint32_t g = 0; !groups.IsEmpty() && g < groups.GetChildCount(); ++g) {
            const ACSChunkRef e = groups.GetContainerAt(g);
            if (e.IsEmpty()) continue;
            InfluenceGroup group;
            group.chunk = Count(e, "chunk", 0);
            std::vector<float> records;
            ok = Floats(e, "records", records, 2) && ok;
            // Records come as vertex and weight pairs. An odd list has already cleared `ok`, and
            // the r + 1 bound then drops the leftover number: five numbers give two records.
            for (size_t r = 0; r + 1 < records.size(); r += 2) {
                InfluenceRecord record;
                // A negative or NaN vertex number becomes the largest u32, since casting it
                // directly has no defined result.
                record.vertex = records[r] >= 0.0f ? static_cast<uint32_t>(records[r]) : 0xFFFFFFFFu;
                record.weight = records[r + 1];
                group.records.push_back(record);
            }
            if (!group.records.empty()) def.groups.push_back(std::move(group));  // empty groups are dropped
        }
        bones.push_back(std::move(def));
    }

    const ACSChunkRef pointList = root.GetContainer("points");
    for (uint32_t i = 0; !pointList.IsEmpty() && i < pointList.GetChildCount(); ++i) {
        const ACSChunkRef p = pointList.GetContainerAt(i);
        if (p.IsEmpty()) continue;
        Point point;
        point.name = p.GetString("name");
        Quaternion q;
        ok = Vec(p, "position", point.position) && Quat(p, "orientation", q) && ok;
        point.orientation = MatrixOf(q);
        points.push_back(std::move(point));
    }
    return ok;
}

} // namespace Vex
