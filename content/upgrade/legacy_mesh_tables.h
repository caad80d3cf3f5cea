#pragma once
// The builders of the legacy config upgrade that turn loose mesh file names into a
// "mesh-table", and those that read attachment points of the asset's meshes to add attached
// tracks and name effects. `af` is the config's former "asset-filename".
#include <cstdint>
#include <string_view>

#include "core/soup/acs_chunk_ref.h"

namespace KexLib {

void BuildBogeyMeshTable(ACSChunkRef& config, std::string_view af);
void BuildJunctionMeshTable(ACSChunkRef& config);
// Also adds the road and track pairs of the mode0 mesh as "attached-track".
void BuildCrossingMeshTable(ACSChunkRef& config);
// Also adds the outer and inner track pairs of the two meshes as "attached-track".
void BuildTurntableMeshTable(ACSChunkRef& config);
void BuildTraincarMeshTable(ACSChunkRef& config, std::string_view af);
void BuildTraincarBogeys(ACSChunkRef& config);
// Adds one name effect per "a.name<i>" point of the mesh, and the night mesh.
void BuildSceneryMeshTable(ACSChunkRef& config, std::string_view af);
// The number of consecutive "a.name0", "a.name1", ... points of the mesh; 0 when it does
// not load.
uint32_t CountNameAttachments(std::string_view meshPath);
void ConvertAttachmentsToMeshTable(ACSChunkRef& config);

} // namespace KexLib
