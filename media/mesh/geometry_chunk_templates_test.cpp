/*
 * Checks the three chunk aliases for item layout, resizing, block sharing, appending and buffer
 * creation. Each test builds chunks of a few vertices, changes them, and looks at counts, block
 * pointers or single vertices. Vertices carry distinct numbers, so a check can tell which one
 * ended up where. Display stands in as the device, and its failure switches drive the error paths.
 */
#include "media/mesh/geometry_chunk_templates.h"

#include <gtest/gtest.h>

namespace Vex {
namespace {

// Numbering starts at 1, so a kept vertex can be told from a zeroed one.
template <class Chunk>
void Number(Chunk& c) {
    for (uint32_t v = 0; v < c.GetVertexCount(); ++v) c.GetVertexArray()[v].position[0] = float(v + 1);
}

TEST(GeometryChunkTemplates, FormatsSizesAndItems) {
    KorvalChunkPNT pnt(2, 0, 0, 0, 0);
    KorvalChunkPCT pct(2, 0, 0, 0, 0);
    EXPECT_EQ(pnt.GetVertexSize(), 32u);
    EXPECT_EQ(pnt.GetVertexTypeID(), 18u);
    EXPECT_EQ(pct.GetVertexSize(), 24u);
    EXPECT_EQ(pct.GetVertexTypeID(), 19u);
    EXPECT_EQ(pnt.GetItemArray(4).stride, 32u);
    // In this format item 4 is interleaved, 12 bytes (three floats) behind the position, so it
    // shares the vertex stride of 32.
    EXPECT_EQ(pnt.GetItemArray(4).data, pnt.GetItemArray(1).data + 12);
    EXPECT_EQ(pct.GetItemArray(15).data, pct.GetItemArray(1).data + 16);
    EXPECT_FALSE(pct.GetItemArray(4));
    EXPECT_FALSE(pnt.GetItemArray(2));
    KorvalChunkPCTNml nml(2, 0, 0, 0, 0);
    // With the Nml class item 4 comes from a separate block instead, tightly packed at three
    // floats, 12 bytes, per vertex.
    EXPECT_EQ(nml.GetItemArray(4).stride, 12u);
    EXPECT_EQ(nml.GetItemArray(4).data, nml.GetNormalBlock()->Data());
}

TEST(GeometryChunkTemplates, ResizeKeepsThePrefixAndZeroesGrowth) {
    KorvalChunkPCTNml chunk(10, 0, 0, 0, 0);
    Number(chunk);
    Display display;
    ASSERT_TRUE(chunk.ResizeVertexArray(&display, 4));
    EXPECT_EQ(chunk.GetVertexCount(), 4u);
    EXPECT_EQ(chunk.GetVertexCapacity(), 4u);
    // The separate normal block has to follow the vertex count, or the two arrays would no longer
    // match by index.
    EXPECT_EQ(chunk.GetNormalBlock()->Count(), 4u);
    EXPECT_EQ(chunk.GetVertexArray()[3].position[0], 4.0f);

    KorvalChunkPNT big(10, 0, 0, 0, 0);
    Number(big);
    ASSERT_TRUE(big.ResizeVertexArray(&display, 20));
    EXPECT_EQ(big.GetVertexCount(), 20u);
    // Growing from 10 to 20 keeps the last old vertex, number 9 with value 10, while the last new
    // one, 19, reads zero.
    EXPECT_EQ(big.GetVertexArray()[9].position[0], 10.0f);
    EXPECT_EQ(big.GetVertexArray()[19].position[0], 0.0f);
}

TEST(GeometryChunkTemplates, CopiesShareBlocksUntilDuplicated) {
    Display display;
    KorvalChunkPCTNml original(3, 1, 3, 0, 0);
    Number(original);
    ASSERT_TRUE(original.InitializeBuffers(&display, true));
    // The instance holds the same two blocks as its source, which raises each reference count from
    // 1 to 2.
    KorvalChunkPCTNml* copy = original.CreateInstance();
    EXPECT_EQ(copy->GetVertexBlock(), original.GetVertexBlock());
    EXPECT_EQ(copy->GetNormalBlock(), original.GetNormalBlock());
    EXPECT_EQ(original.GetVertexBlock()->GetReferenceCount(), 2);
    EXPECT_EQ(original.GetNormalBlock()->GetReferenceCount(), 2);

    // Duplicating gives the copy its own vertex and normal blocks and drops its references to the
    // shared ones. A write through the copy then no longer reaches the original.
    ASSERT_TRUE(copy->DuplicateVertexArray(&display));
    EXPECT_NE(copy->GetVertexBlock(), original.GetVertexBlock());
    EXPECT_NE(copy->GetNormalBlock(), original.GetNormalBlock());
    EXPECT_EQ(original.GetVertexBlock()->GetReferenceCount(), 1);
    copy->GetVertexArray()[0].position[0] = 99.0f;
    EXPECT_EQ(original.GetVertexArray()[0].position[0], 1.0f);
    EXPECT_EQ(copy->GetVertexArray()[1].position[0], 2.0f);
    copy->Release();
    // The copy had already let go of this block, so releasing the copy must not lower the count
    // again.
    EXPECT_EQ(original.GetVertexBlock()->GetReferenceCount(), 1);
}

TEST(GeometryChunkTemplates, AppendPutsTheOtherNormalsBehind) {
    Display display;
    KorvalChunkPCTNml chunk(3, 1, 3, 0, 0);
    KorvalChunkPNT other(5, 1, 3, 0, 0);
    for (uint32_t v = 0; v < 5; ++v) other.GetVertexArray()[v].normal[2] = float(v + 10);
    *other.GetIndexArray() = {0, 1, 4};
    ASSERT_TRUE(chunk.AppendChunk(&display, other));
    EXPECT_EQ(chunk.GetVertexCount(), 8u);
    const float* normals = reinterpret_cast<const float*>(chunk.GetNormalBlock()->Data());
    // The other chunk's vertex 0 lands at place 3 with value 10, so place v holds (v - 3) + 10 = v
    // + 7.
    for (uint32_t v = 3; v < 8; ++v) EXPECT_EQ(normals[3 * v + 2], float(v + 7)) << v;
    EXPECT_EQ(normals[3 * 2 + 2], 0.0f);
    EXPECT_EQ(chunk.GetIndexCount(), 6u);
    // Appended indices move up by the 3 vertices already present, so the last one, 4, becomes 7.
    EXPECT_EQ((*chunk.GetIndexArray())[5], 7);
}

TEST(GeometryChunkTemplates, BufferFlagsAndFailures) {
    Display display;
    KorvalChunkPNT plain(3, 1, 3, 0, 0);
    ASSERT_TRUE(plain.InitializeBuffers(&display, true));
    EXPECT_NE(plain.GetStaticVertexBuffer(), nullptr);
    EXPECT_NE(plain.GetStaticIndexBuffer(), nullptr);
    EXPECT_FALSE(plain.IsVertexDataDirty());

    // With these flags neither buffer is created, yet loading still succeeds because there is
    // nothing to upload.
    KorvalChunkPNT noBuffers(3, 1, 3, 0, 0x10000 | 0x100);
    ASSERT_TRUE(noBuffers.InitializeBuffers(&display, true));
    EXPECT_EQ(noBuffers.GetStaticVertexBuffer(), nullptr);
    EXPECT_EQ(noBuffers.GetStaticIndexBuffer(), nullptr);
    EXPECT_TRUE(noBuffers.LoadBuffers(&display));

    KorvalChunkPNT unloaded(3, 1, 3, 0, 0);
    // Loading needs InitializeBuffers first. Passing false there creates the buffers but leaves
    // the data dirty until LoadBuffers succeeds.
    EXPECT_FALSE(unloaded.LoadBuffers(&display));
    ASSERT_TRUE(unloaded.InitializeBuffers(&display, false));
    EXPECT_TRUE(unloaded.IsVertexDataDirty());
    display.SetBufferFailures(false, true);
    EXPECT_FALSE(unloaded.LoadBuffers(&display));
    EXPECT_NE(unloaded.GetStaticIndexBuffer(), nullptr);  // the failed upload keeps its buffers
    EXPECT_EQ(unloaded.GetStaticIndexBuffer()->GetReferenceCount(), 1);
    display.SetBufferFailures(false, false);
    EXPECT_TRUE(unloaded.LoadBuffers(&display));
    EXPECT_FALSE(unloaded.IsIndexDataDirty());

    // The first switch fails buffer creation, the second one, used above, fails the upload into
    // existing buffers.
    display.SetBufferFailures(true, false);
    KorvalChunkPCT failing(3, 1, 3, 0, 0);
    EXPECT_FALSE(failing.InitializeBuffers(&display, true));
    EXPECT_EQ(failing.GetStaticVertexBuffer(), nullptr);
}

} // namespace
} // namespace Vex
