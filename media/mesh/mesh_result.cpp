/*
 * Defines the table that gives a failed mesh load's code its symbolic name and message.
 */
#include "media/mesh/mesh_result.h"

namespace Vex {

// Success has no row, so code c stands at index c - 1: RES_FILE_OPEN_ERROR, 2, is row 1.
const MeshResultText kMeshResultTexts[9] = {
    {"RES_UNKNOWN", "Unknown mesh load error"},
    {"RES_FILE_OPEN_ERROR", "Unable to open file"},
    {"RES_FILE_FORMAT_ERROR", "Unexpected file format"},
    {"RES_FILE_VERSION_ERROR", "Incompatible file version"},
    {"RES_NO_MATERIAL_MANAGER", "Unable to find material manager in Render Kernel"},
    {"RES_UNSUPPORTED_MATERIAL", "Unable to create requested material"},
    {"RES_UNKNOWN_MATERIAL", "Unable to find the type of a requested material"},
    {"RES_FAIL_CHUNK_CREATE", "Failed to create geometry chunk"},
    {"RES_FILE_DATA_ERROR", "File contains invalid data"},
};

} // namespace Vex
