/*
 * Instantiates the three chunk templates once, giving the header's extern declarations definitions
 * to link against.
 */
#include "media/mesh/geometry_chunk_templates.h"

namespace Vex {

template class GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
template class GeometryChunkTemplate<PackedVertexPCT, GeometryChunkSingleStream>;
template class GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>;

} // namespace Vex
