#pragma once
// A bone's influence on the vertices of a mesh: its name, parent, rest frame and, per
// geometry chunk, the vertices it moves with their weights.
#include <cstdint>
#include <string>
#include <vector>

#include "vex/base/math.h"

namespace Vex {

struct InfluenceRecord {
    uint32_t vertex = 0;
    float weight = 0.0f;
    float extra[3] = {0, 0, 0};
};
static_assert(sizeof(InfluenceRecord) == 20);

struct InfluenceGroup {
    uint32_t chunk = 0;
    std::vector<InfluenceRecord> records;
};

struct InfluenceDefinition {
    std::string name;
    std::string parentName;
    Vector3 position;
    Matrix3 orientation;
    std::vector<InfluenceGroup> groups;
};

} // namespace Vex
