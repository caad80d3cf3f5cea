// Reading one 100,000-triangle GEOM chunk (with its MATL) from memory, beside copying the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/base/buffer.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"
#include "vex/scene/mesh_file_support.h"

namespace {

void PutU32(Vex::DynamicBuffer& b, uint32_t v) { b.Write(&v, 4); }
void PutF32(Vex::DynamicBuffer& b, float v) { b.Write(&v, 4); }

// A MATL and a GEOM (version 201) of a grid of 50,601 vertices and 100,000 triangles.
const std::vector<uint8_t>& Chunk() {
    static const std::vector<uint8_t> bytes = [] {
        using Vex::MeshFileSupport;
        Vex::DynamicBuffer b;
        b.Write("MATL", 4);
        // A chunk is a tag, a size and the contents. The size is known only once the contents are
        // written, so the mark keeps its place until WriteSizeAtMark fills it in. The GEOM reuses
        // the variable, so the MATL must be closed first.
        uint32_t mark = MeshFileSupport::MarkSizePos(b);
        PutU32(b, 103);
        MeshFileSupport::WritePaddedString(b, "body");
        PutU32(b, 0);
        PutU32(b, 0);
        for (int i = 0; i < 14; ++i) PutF32(b, 1.0f);
        PutU32(b, 0);
        MeshFileSupport::WriteSizeAtMark(b, mark);

        const uint32_t side = 224;  // 224 x 224 quads = 100,352 triangles, cut to 100,000
        // 225 x 225 = 50,625 vertices, few enough for 16-bit indices. A side of 256 would give
        // 66,049 and overflow them.
        const uint32_t vertices = (side + 1) * (side + 1);
        const uint32_t triangles = 100000;
        b.Write("GEOM", 4);
        mark = MeshFileSupport::MarkSizePos(b);
        PutU32(b, 201);
        PutU32(b, 4);
        PutU32(b, 0);
        PutF32(b, 0.0f);
        PutU32(b, vertices);
        PutU32(b, triangles);
        PutU32(b, triangles * 3);
        PutU32(b, 0);
        PutU32(b, 0);
        MeshFileSupport::WritePaddedString(b, "");
        for (uint32_t y = 0; y <= side; ++y)
            for (uint32_t x = 0; x <= side; ++x) {
                // Vertices are written row by row, so vertex (x, y) has the index y * 225 + x,
                // which the triangles below count on.
                const float rec[5] = {float(x), float(y), 0.0f, x / float(side), y / float(side)};
                b.Write(rec, sizeof rec);
            }
        uint32_t written = 0;
        for (uint32_t y = 0; y < side && written < triangles; ++y)
            for (uint32_t x = 0; x < side && written < triangles; ++x) {
                // a and c are the left corners of a quad, in row y and in the row after it: x = 2,
                // y = 1 gives a = 227 and c = 452, and so the triangles 227, 228, 453 and 227,
                // 453, 452.
                const uint16_t a = uint16_t(y * (side + 1) + x), c = uint16_t(a + side + 1);
                const uint16_t quad[6] = {a, uint16_t(a + 1), uint16_t(c + 1), a, uint16_t(c + 1), c};
                // An odd triangle count would end on half a quad, which takes 6 bytes. With
                // 100,000 the loops stop after 50,000 full quads, 48 quads into row 223.
                b.Write(quad, written + 1 < triangles ? 12 : 6);
                written += 2;
            }
        for (uint32_t v = 0; v < vertices; ++v) {
            const float n[3] = {0, 0, 1};
            b.Write(n, 12);
        }
        MeshFileSupport::WriteSizeAtMark(b, mark);
        return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
    }();
    return bytes;
}

void BM_ReadGeomChunk(benchmark::State& state) {
    Vex::Display display;
    Vex::MaterialManager materials;
    Vex::Resource resource("meshes\\bench\\grid.im", nullptr, "kuid:1:2");
    for (auto _ : state) {
        Vex::KorvalIndexedMeshDefinition def;
        // The definition is new in each iteration and takes its copy of the bytes inside the timed
        // loop; the reference case makes the same Assign.
        def.GetFileData().Assign(Chunk());
        Vex::MemoryFile& file = def.GetFileData();
        // Either read reports failure with a nonzero value, so the OR below keeps the failure of
        // both.
        int32_t r = def.ReadMaterial(&materials, &resource, file, 0);
        r |= def.ReadGeometry(&display, &resource, file, 0, 0xFFFFFFFFu);
        if (r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(def.GetChunk(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Chunk().size()));
}
BENCHMARK(BM_ReadGeomChunk);

// The reference: the same bytes copied into a file in memory and once more into a buffer.
void BM_CopyGeomBytes(benchmark::State& state) {
    std::vector<uint8_t> out(Chunk().size());
    for (auto _ : state) {
        Vex::MemoryFile file;
        file.Assign(Chunk());
        std::memcpy(out.data(), file.Data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Chunk().size()));
}
BENCHMARK(BM_CopyGeomBytes);

} // namespace
