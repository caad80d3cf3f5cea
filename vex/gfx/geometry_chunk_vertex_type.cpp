/*
 * Holds one counted vertex type, for stream 0; the new type is referenced first, so setting the
 * same one again is harmless.
 */
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/vertex_type.h"

namespace Vex {

GeometryChunk::~GeometryChunk() {
    if (vertexType_) vertexType_->Release();
}

void GeometryChunk::SetVertexType(uint32_t stream, VertexType* type) {
    if (stream != 0) return;
    if (type) type->AddReference();
    if (vertexType_) vertexType_->Release();
    vertexType_ = type;
}

} // namespace Vex
