/*
 * Tests copying, appending and influence matrix slots of GeometryChunk, passing null where a
 * display is expected. Chunk builds the test data with x equal to the vertex number, and X reads
 * it back, so a value tells which vertex ended up where.
 */
#include "vex/gfx/geometry_chunk.h"

#include <cstring>

#include <gtest/gtest.h>

#include "vex/base/ref_ptr.h"
#include "vex/gfx/programs.h"

namespace Vex {
namespace {

// The face count is derived from the list, three indices to a face. The RefPtr adopts the
// reference that new created, so nothing has to be released by hand.
RefPtr<GeometryChunk> Chunk(uint32_t vertices, std::vector<uint16_t> indices, const StandardChunkHint& hint = {}) {
    auto chunk = RefPtr<GeometryChunk>::Adopting(
        new GeometryChunk("c", {vertices, static_cast<uint32_t>(indices.size() / 3), static_cast<uint32_t>(indices.size()), 0}, 4, hint));
    *chunk->GetIndexArray() = std::move(indices);
    GeometryChunk::ItemArray p = chunk->GetItemArray(1);
    for (uint32_t v = 0; v < vertices; ++v) {
        const float xyz[3] = {static_cast<float>(v), 0, 0};
        std::memcpy(p.data + size_t{v} * p.stride, xyz, 12);
    }
    return chunk;
}

// Steps a fixed 12 bytes per vertex, so it suits chunks whose item 1 has that stride.
float X(GeometryChunk& chunk, uint32_t v) {
    float x;
    std::memcpy(&x, chunk.GetItemArray(1).data + size_t{v} * 12, 4);
    return x;
}

TEST(GeometryChunkCopies, ACopySharesVerticesUntilItDuplicatesThem) {
    RefPtr<GeometryChunk> chunk = Chunk(3, {0, 1, 2});
    chunk->AddInfluenceMatrix(7);
    const Matrix4 bone;
    chunk->AssignInfluenceMatrix(7, &bone);
    auto* program = new GpuProgram("p", "");
    chunk->SetVertexProgram(0, program);
    chunk->SetNumPasses(1);

    RefPtr<GeometryChunk> copy = RefPtr<GeometryChunk>::Adopting(chunk->CreateInstance());
    EXPECT_EQ(copy->GetItemArray(1).data, chunk->GetItemArray(1).data);
    EXPECT_EQ(copy->GetInfluenceMatrices(), (std::vector<uint32_t>{7}));
    EXPECT_EQ(copy->GetInfluenceMatrix(0), nullptr);  // slots kept, bindings not
    EXPECT_EQ(copy->GetVertexProgram(0), program);
    EXPECT_EQ(*copy->GetIndexArray(), *chunk->GetIndexArray());

    // After duplication the addresses differ while the values stay equal.
    copy->DuplicateVertexArray(nullptr);
    EXPECT_NE(copy->GetItemArray(1).data, chunk->GetItemArray(1).data);
    EXPECT_EQ(X(*copy, 2), 2.0f);
    // Gives up the test's own reference from new, after the last use of the pointer.
    program->Release();
}

TEST(GeometryChunkCopies, AppendMovesTheOtherIndicesAndLeavesSharersAlone) {
    RefPtr<GeometryChunk> chunk = Chunk(3, {0, 1, 2});
    RefPtr<GeometryChunk> sharer = RefPtr<GeometryChunk>::Adopting(chunk->CreateInstance());
    RefPtr<GeometryChunk> other = Chunk(2, {1, 0, 1});
    ASSERT_TRUE(chunk->AcceptsVertexType(*other));
    ASSERT_TRUE(chunk->AppendChunk(nullptr, *other));
    EXPECT_EQ(chunk->GetVertexCount(), 5u);
    EXPECT_EQ(chunk->GetFaceCount(), 2u);
    // The other chunk's {1, 0, 1} moved by the 3 vertices already present becomes {4, 3, 4}.
    // Vertex 4 is therefore its vertex 1, with x = 1.
    EXPECT_EQ(*chunk->GetIndexArray(), (std::vector<uint16_t>{0, 1, 2, 4, 3, 4}));
    EXPECT_EQ(X(*chunk, 4), 1.0f);
    EXPECT_EQ(sharer->GetVertexCount(), 3u);
    EXPECT_NE(sharer->GetItemArray(1).data, chunk->GetItemArray(1).data);
    EXPECT_TRUE(chunk->IsVertexDataDirty());
    // Appending a chunk to itself is refused.
    EXPECT_FALSE(chunk->AppendChunk(nullptr, *chunk));

    StandardChunkHint textured;
    textured.words[2] = 1;
    EXPECT_FALSE(chunk->AcceptsVertexType(*Chunk(1, {}, textured)));
}

TEST(GeometryChunkMatrices, AssignmentsFollowSlotsAndResetDropsThem) {
    RefPtr<GeometryChunk> chunk = Chunk(1, {});
    // Slots are numbered in order of first use: bone 4 gets 0, bone 2 gets 1, and adding 4 again
    // returns its old slot. The matrix for bone 2 is therefore found at index 1.
    EXPECT_EQ(chunk->AddInfluenceMatrix(4), 0u);
    EXPECT_EQ(chunk->AddInfluenceMatrix(2), 1u);
    EXPECT_EQ(chunk->AddInfluenceMatrix(4), 0u);
    Matrix4 a, b;
    chunk->AssignInfluenceMatrix(2, &b);
    chunk->AssignInfluenceMatrix(9, &a);  // no slot for bone 9
    EXPECT_EQ(chunk->GetInfluenceMatrix(0), nullptr);
    EXPECT_EQ(chunk->GetInfluenceMatrix(1), &b);
    EXPECT_EQ(chunk->GetInfluenceMatrix(2), nullptr);
    chunk->ResetMatrixArray();
    EXPECT_EQ(chunk->GetInfluenceMatrixCount(), 0u);
    EXPECT_EQ(chunk->GetInfluenceMatrix(1), nullptr);
}

} // namespace
} // namespace Vex
