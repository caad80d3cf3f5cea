#pragma once
// The result codes of every mesh reader; 0 is success.
#include <cstdint>

namespace Vex {

enum MeshResult : int32_t {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_FILE_OPEN_ERROR = 2,
    RES_FILE_FORMAT_ERROR = 3,
    RES_FILE_VERSION_ERROR = 4,
    RES_NO_MATERIAL_MANAGER = 5,
    RES_UNSUPPORTED_MATERIAL = 6,
    RES_UNKNOWN_MATERIAL = 7,
    RES_FAIL_CHUNK_CREATE = 8,
    RES_FILE_DATA_ERROR = 9,
};

struct MeshResultText {
    const char* name;
    const char* text;
};

// The (name, text) pairs of the codes 1 to 9, in value order.
extern const MeshResultText kMeshResultTexts[9];

} // namespace Vex
