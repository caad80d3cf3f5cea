/*
 * Gives three chunk template instances short names and keeps including files from instantiating
 * them again.
 */
#pragma once
// The program's geometry chunk classes over its packed vertex formats.
#include "vex/gfx/geometry_chunk_template.h"

namespace Vex {

using KorvalChunkPNT = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
using KorvalChunkPCT = GeometryChunkTemplate<PackedVertexPCT, GeometryChunkSingleStream>;
using KorvalChunkPCTNml = GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>;

// Each extern line needs a matching explicit instantiation in one source file, or non-inline
// members fail to link.
extern template class GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
extern template class GeometryChunkTemplate<PackedVertexPCT, GeometryChunkSingleStream>;
extern template class GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>;

} // namespace Vex
