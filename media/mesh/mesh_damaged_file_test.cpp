// Damaged mesh files: every truncation and every 32-bit field replaced by a huge count must
// give a result code, never a crash, and never allocate more than a small multiple of the
// file's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "media/mesh/mesh_test_support.h"
#include "vex/testing/qofr_fixture.h"

namespace {

thread_local bool g_counting = false;
thread_local size_t g_allocated = 0;

} // namespace

// The replacement pair allocates with malloc and frees with free; the compiler cannot see
// that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (g_counting) g_allocated += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace Vex {
namespace {

using namespace testing;
using namespace mesh_test;

std::vector<uint8_t> RichFile() {
    QofrFixture w;
    w.BeginContainer("IDXM");
    WriteInfo(w, 104, 2, 2, 2);
    for (uint32_t version : {150u, 201u}) {
        GeomFixture g = GeomFixture::Triangle(version);
        g.weights = 2;
        g.extraStreams = 1;
        g.faceNormals = {0, 0, 1};
        MatlFixture m;
        m.properties = {{"k", "v"}};
        m.textures = {{0, "t.texture", 1}};
        w.Begin("CHNK", 100).U32(0);
        WriteMatl(w, m);
        WriteGeom(w, g);
        w.Begin("NINF", 100).U32(0).U32(0).U32(0).End();
        w.End();
    }
    WriteInfl(w, {{"R", "", {0, 0, 0}, {{0, {{0, 1}, {1, 0.5f}}}}}, {"A", "R", {0, 0, 0}, {{1, {{2, 1}}}}}});
    w.Begin("ATCH", 100).U32(1).Str("a.x").Identity3x3().Vec3(0, 0, 0).End();
    return w.Finish();
}

size_t LoadCounting(MeshEnvironment& env, const std::vector<uint8_t>& bytes, int32_t& result) {
    g_allocated = 0;
    g_counting = true;
    env.Load(bytes, result);
    g_counting = false;
    return g_allocated;
}

TEST(DamagedMeshFile, TruncationsAndHugeCountsFailCleanlyAndStayBounded) {
    const std::vector<uint8_t> good = RichFile();
    MeshEnvironment env;
    int32_t result = -1;
    LoadCounting(env, good, result);
    ASSERT_EQ(result, RES_OK);
    const size_t bound = 32 * good.size() + 64 * 1024;

    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(cut));
        const size_t used = LoadCounting(env, bytes, result);
        EXPECT_NE(result, RES_OK) << cut;
        EXPECT_LE(used, bound) << cut;
    }
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u, 0x00010001u}) {
            std::vector<uint8_t> bytes = good;
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
            const size_t used = LoadCounting(env, bytes, result);
            EXPECT_LE(used, bound) << at << " " << value;
            EXPECT_LE(result, RES_FILE_DATA_ERROR);
        }
    }
}

} // namespace
} // namespace Vex
