#pragma once
// A text mesh description, read from the text form of a chunk tree (one "name value" entry
// per line, containers between "{" and "}"). Layout, for fixture writers:
//
//   version 1
//   position x,y,z                     orientation x,y,z,w
//   max_weights N                      skin_bones N
//   chunks {
//     0 {
//       material "name"   flag N   value F   power F
//       colour1 r,g,b ... colour4 r,g,b
//       textures { 0 { slot N  name "file"  value F } }
//       texture_sets N   weights N   bone "node"
//       positions x,y,z,...   uvs u,v,...   (per vertex, texture_sets pairs each)
//       normals x,y,z,...     indices i,j,k,...   face_normals x,y,z,...
//     }
//   }
//   bones { 0 { name "R"  parent ""  position x,y,z  orientation x,y,z,w
//               groups { 0 { chunk N  records vertex,weight,vertex,weight,... } } } }
//   points { 0 { name "a.door"  position x,y,z  orientation x,y,z,w } }
#include <cstdint>
#include <string>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "media/mesh/mesh_material_record.h"
#include "vex/base/math.h"
#include "vex/scene/geometry.h"

namespace Vex {

class GeometryConfigData {
public:
    static constexpr int32_t kVersion = 1;

    struct Chunk {
        MeshMaterialRecord material;
        uint32_t texSets = 1;
        uint32_t weights = 0;
        std::string boneName;
        std::vector<float> positions, uvs, normals, faceNormals;
        std::vector<uint16_t> indices;
        uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
    };
    struct Point {
        std::string name;
        Vector3 position;
        Matrix3 orientation;
    };

    // Fills the description from the tree; false when a list is malformed or an index is
    // not below its chunk's vertex count.
    bool LoadConfigData(const ACSChunkRef& root);
    uint32_t GetMaxVertices() const;

    Vector3 position;
    Quaternion orientation;
    uint32_t maxWeights = 0;
    uint32_t skinBones = 0;
    std::vector<Chunk> chunks;
    std::vector<InfluenceDefinition> bones;
    std::vector<Point> points;
};

// The 3x3 matrix of a unit quaternion.
Matrix3 MatrixOf(const Quaternion& q);

} // namespace Vex
