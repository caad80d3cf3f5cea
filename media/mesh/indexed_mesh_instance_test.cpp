/*
 * Exercises the mesh instance from binding to drawing, with a definition that each test fills by
 * hand and a display that records the calls it receives. A test first adds chunks to the
 * definition, then binds an instance to it, and checks either the instance's answers or the
 * display's record. Much of the checking is about identity: pointers and reference counts show
 * when the instance, its clones and the definition still share an array or a chunk, and when an
 * edit has split them. The ray and face tests use small triangles whose distances, corners and
 * normals can be worked out by hand.
 */
#include "media/mesh/indexed_mesh_instance.h"

#include <gtest/gtest.h>

#include "media/mesh/mesh_instance_test_support.h"
#include "media/mesh/progressive_mesh_instance.h"
#include "vex/assets/resource.h"
#include "vex/gfx/texture.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {
namespace {

using instance_test::FixtureDefinition;
using instance_test::MakeChunk;
using instance_test::PositionOf;

// Stands in for a chunk's material to show whether culling reached it; the call is still passed
// on, so the material behaves as usual.
class CountingMaterial : public Material {
public:
    using Material::Material;
    void Activate(int32_t n) override {
        ++activations;
        Material::Activate(n);
    }
    // Stays 0 as long as culling skips the instance.
    int activations = 0;
};

// Keeps the transform of the latest cached chunk, which the display's record of call names and
// chunk names doesn't show.
class CapturingMaterial : public Material {
public:
    using Material::Material;
    void CacheChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                    const DisplayMatrix& transform) override {
        // Stored before the call is passed on; a later chunk with the same material overwrites it,
        // so a test should give this material to one chunk.
        last = transform;
        Material::CacheChunk(display, viewport, chunk, lights, transform);
    }
    DisplayMatrix last{};
};

// Two triangles in the plane z = 3 and z = 7 facing the -z direction, both covering the z axis.
std::vector<Vector3> TwoPlanes() {
    // The winding sets the facing: for the first triangle (p0 - p1) x (p1 - p2) = (0,-2,0) x
    // (-2,1,0) = (0,0,-4), which points to -z. Reordering the points would turn the one-sided ray
    // tests around.
    return {{-1, -1, 3}, {-1, 1, 3}, {1, 0, 3}, {-1, -1, 7}, {-1, 1, 7}, {1, 0, 7}};
}

// The kernel and the definition are fixture members because an instance keeps plain pointers to
// both. Instances are locals of a test body, so they are destroyed before the fixture is.
class IndexedMeshInstanceTest : public ::testing::Test {
protected:
    // Recording is switched on before each test body, since the drawing tests compare the
    // display's record.
    void SetUp() override { kernel.GetDisplay()->SetRecording(true); }

    // A definition with one triangle-list chunk of the two planes.
    void MakePlanes(uint32_t extraFlags = 0) {
        // Face 0 is the triangle at z = 3 and face 1 the one at z = 7; the ray tests rely on this
        // numbering. Extra flags are or-ed in beside the primitive code, which sits in the low
        // five bits.
        def.AddChunk(MakeChunk("planes", TwoPlanes(), {0, 1, 2, 3, 4, 5}, kPrimitiveTriangleList | extraFlags));
        def.FitBox(TwoPlanes());
        // Comes back as the instance's mip factor after binding; 2.5 differs from the default 0,
        // so a value that was not taken over shows up.
        def.SetStretch(2.5f);
        def.SetBounds({-1, -1, 3}, {1, 1, 7});
    }

    // Call it after the definition has its chunks, box and points, as binding takes them over at
    // that moment. No resource is passed, so the instance's resource stays null.
    std::unique_ptr<KorvalIndexedMeshInstance> Bind() {
        auto instance = std::make_unique<KorvalIndexedMeshInstance>(&kernel);
        instance->InitFromResource(nullptr, &def);
        return instance;
    }

    RenderKernel kernel{nullptr, 8.0f};
    FixtureDefinition def;
};

// Both instances are left unbound, so they have no chunk or material array, and the counts must
// cope with that.
TEST_F(IndexedMeshInstanceTest, FreshInstancesReportTheirDefaults) {
    KorvalIndexedMeshInstance plain(&kernel);
    KorvalProgressiveMeshInstance progressive(&kernel);
    EXPECT_EQ(plain.GetID(), 17);
    EXPECT_EQ(progressive.GetID(), 19);
    EXPECT_EQ(plain.GetOpacity(), 1.0f);
    EXPECT_EQ(plain.GetScale(), (Vector3{1, 1, 1}));
    EXPECT_FALSE(plain.IsScaled());
    EXPECT_EQ(plain.GetFaceCount(), 0u);
    EXPECT_EQ(plain.GetChunkCount(), 0u);
    EXPECT_EQ(plain.GetResource(), nullptr);
    // Nothing to edit yet: additions are refused.
    GeometryChunk* chunk = MakeChunk("c", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList);
    EXPECT_FALSE(plain.AddChunk(chunk, nullptr));
    // A refused chunk stays with the caller, who still has to release it.
    chunk->Release();
}

// The prefix of a point's name decides what binding makes of it: "p.lamp" becomes a reference
// point named "p", "a.door" becomes a child particle under its full name, and "x.other" adds no
// particle.
TEST_F(IndexedMeshInstanceTest, BindingTakesTheDefinitionsNameAndPoints) {
    MakePlanes();
    def.SetPath("meshes/body.im");
    def.AddPoint("p.lamp", {1, 2, 3});
    def.AddPoint("a.door", {4, 5, 6});
    def.AddPoint("x.other", {0, 0, 0});
    auto instance = Bind();
    EXPECT_EQ(instance->GetName(), "meshes/body.im");
    ASSERT_EQ(instance->GetReferencePoints().size(), 1u);
    EXPECT_EQ(instance->GetReferencePoints()[0].GetName(), "p");
    EXPECT_EQ(instance->GetReferencePoints()[0].GetPosition(), (Vector3{1, 2, 3}));
    Particle* door = instance->FindByName("a.door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetParent(), instance.get());
    EXPECT_EQ(instance->FindByName("x.other"), nullptr);
}

TEST_F(IndexedMeshInstanceTest, BindingSharesTheDefinitionsChunksUntilAnEditUnsharesThem) {
    MakePlanes();
    GeometryChunk* shared = def.GetChunk(0);
    auto a = Bind();
    auto b = Bind();
    EXPECT_EQ(a->GetChunk(0), shared);
    EXPECT_EQ(a->GetMaterial(0), def.GetMaterial(0));
    EXPECT_EQ(a->GetMipFactor(), 2.5f);
    EXPECT_EQ(a->GetBoundsMax(), (Vector3{1, 1, 7}));
    EXPECT_EQ(a->GetFaceCount(), 2u);
    // Taken after both instances are bound, so the later comparisons measure just what the clone
    // adds and gives back.
    const int32_t refs = shared->GetReferenceCount();

    // A clone shares the array block; unsharing gives it a block of its own holding the same
    // chunks with one more reference each.
    auto clone = a->CreateInstance();
    auto* c = static_cast<KorvalIndexedMeshInstance*>(clone.get());
    ASSERT_EQ(c->GetChunkArray(), a->GetChunkArray());
    EXPECT_EQ(shared->GetReferenceCount(), refs);
    // Unsharing copies the array, not its elements: the clone then holds another block that points
    // to the same chunk.
    c->UnshareChunks();
    c->UnshareMaterials();
    EXPECT_NE(c->GetChunkArray(), a->GetChunkArray());
    EXPECT_NE(c->GetMaterialArray(), a->GetMaterialArray());
    EXPECT_EQ(c->GetChunk(0), shared);
    EXPECT_EQ(shared->GetReferenceCount(), refs + 1);
    // Destroying the clone drops its own block and with it the extra chunk reference, which brings
    // the count back to the starting value.
    clone.reset();
    EXPECT_EQ(shared->GetReferenceCount(), refs);

    // Goes one level deeper than unsharing: the chunk object itself is replaced in this instance,
    // while b goes on using the definition's chunk.
    a->DuplicateChunk(0);
    GeometryChunk* own = a->GetChunk(0);
    EXPECT_NE(own, shared);
    EXPECT_EQ(b->GetChunk(0), shared);
    EXPECT_EQ(own->GetItemArray(1).data, shared->GetItemArray(1).data);  // vertex data still shared
    // The second step of a full split. After DuplicateChunk the two chunks still point to the same
    // vertex data, so writing to vertices before this call would change the shared chunk too.
    own->DuplicateVertexArray(nullptr);
    EXPECT_NE(own->GetItemArray(1).data, shared->GetItemArray(1).data);
    // Vertex 4 is (-1, 1, 7), a position with no zero in it, so a new but unfilled array would be
    // noticed.
    EXPECT_EQ(PositionOf(own, 4), PositionOf(shared, 4));

    a->DuplicateChunk(7);  // past the chunk count: ignored
    EXPECT_EQ(a->GetChunkCount(), 1u);
}

// Unlike DuplicateChunk, the private-array flag gives a copy with vertex data of its own at once.
// A clone has to repeat the copying, or it would share the private data of its source.
TEST_F(IndexedMeshInstanceTest, ChunksFlaggedForPrivateArraysAreCopiedPerInstanceAndPerClone) {
    MakePlanes(kChunkPrivateArrays);
    auto a = Bind();
    GeometryChunk* shared = def.GetChunk(0);
    ASSERT_NE(a->GetChunk(0), shared);
    EXPECT_NE(a->GetChunk(0)->GetItemArray(1).data, shared->GetItemArray(1).data);
    auto clone = a->CreateInstance();
    auto* c = static_cast<KorvalIndexedMeshInstance*>(clone.get());
    EXPECT_NE(c->GetChunk(0), a->GetChunk(0));
    EXPECT_NE(c->GetChunk(0)->GetItemArray(1).data, a->GetChunk(0)->GetItemArray(1).data);
}

TEST_F(IndexedMeshInstanceTest, ScaleChangesTheExtentsButNotTheCentre) {
    MakePlanes();
    auto instance = Bind();
    const OrientedBox box = def.GetOrientedBox();
    struct Case {
        Vector3 scale;
        bool scaled;
    } cases[] = {{{1, 1, 1}, false}, {{1, 1, 2}, true}, {{3, 0.5f, 1}, true}};
    // The same instance goes through all cases, so the last one also shows that scales replace
    // each other: after (1,1,2), the scale (3,0.5,1) must give the original z extent, not twice
    // it.
    for (const Case& c : cases) {
        instance->SetScale(c.scale);
        EXPECT_EQ(instance->IsScaled(), c.scaled);
        const OrientedBox& volume = instance->GetLocalOrientedVolume();
        EXPECT_EQ(volume.centre, box.centre);
        EXPECT_EQ(volume.halfExtent, (Vector3{box.halfExtent.x * c.scale.x, box.halfExtent.y * c.scale.y,
                                              box.halfExtent.z * c.scale.z}));
    }
}

TEST_F(IndexedMeshInstanceTest, CullingActivatesMaterialsAndJoinsTheViewPointOnlyWhenVisible) {
    auto* material = new CountingMaterial("counted", "onetex");
    def.AddChunk(MakeChunk("planes", TwoPlanes(), {0, 1, 2, 3, 4, 5}, kPrimitiveTriangleList), 0, material);
    def.FitBox(TwoPlanes());
    auto instance = Bind();
    ViewPoint view(12);

    // The opacity is handed down to the chunks, and at zero the instance counts as invisible:
    // culling neither activates its material nor adds it to the view point.
    instance->SetOpacity(0.0f);
    EXPECT_EQ(instance->GetChunk(0)->GetOpacity(), 0.0f);
    // The view point was made with frame 12, and that number is stored in the particle even though
    // the mesh is skipped.
    instance->Cull(view, kIdentityMatrix);
    EXPECT_EQ(material->activations, 0);
    EXPECT_TRUE(view.GetEntries().empty());
    EXPECT_EQ(instance->GetLastCulledFrame(), 12u);  // the particle part still ran

    // Any visible opacity will do. The new frame number separates this cull from the one before.
    instance->SetOpacity(0.5f);
    view.SetFrameNumber(13);
    instance->Cull(view, kIdentityMatrix);
    EXPECT_EQ(material->activations, 1);
    ASSERT_EQ(view.GetEntries().size(), 1u);
    EXPECT_EQ(view.GetEntries()[0].particle, instance.get());
    // Staleness depends on the display's frame number against the frame of the last cull: 13
    // against 13 is current, 14 against 13 is stale.
    kernel.GetDisplay()->SetFrameNumber(13);
    EXPECT_FALSE(instance->IsStale(kernel.GetDisplay()));
    kernel.GetDisplay()->SetFrameNumber(14);
    EXPECT_TRUE(instance->IsStale(kernel.GetDisplay()));
}

// The distance is both input and output: it limits the search on entry and holds the hit on
// return.
TEST_F(IndexedMeshInstanceTest, RayPickTakesTheNearestTriangleBelowTheIncomingDistance) {
    MakePlanes();
    auto instance = Bind();
    const Ray down{{0, 0, 0}, {0, 0, 1}};
    float distance = 10.0f;
    // The 99s match no face or chunk here, so the checks below fail if the pick leaves the
    // descriptor unwritten.
    ConstFaceDescriptor face{nullptr, 99, 99};
    // The ray meets the planes at 3 and 7, both below the limit of 10, so the pick has to choose
    // the nearer one.
    ASSERT_TRUE(instance->TestCollisionGeometry(down, distance, face));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_EQ(face.face, 0u);
    EXPECT_EQ(face.chunk, 0u);
    EXPECT_EQ(face.geometry, instance.get());

    distance = 2.0f;  // nothing nearer than 2
    EXPECT_FALSE(instance->TestCollisionGeometry(down, distance, face));
    EXPECT_EQ(distance, 2.0f);

    // From between the planes the one behind the origin is not picked.
    distance = 10.0f;
    // Starting at z = 5, the plane at 3 lies behind the origin and the one at 7 is 7 - 5 = 2 away,
    // so face 1 is expected.
    ASSERT_TRUE(instance->TestCollisionGeometry({{0, 0, 5}, {0, 0, 1}}, distance, face));
    EXPECT_FLOAT_EQ(distance, 2.0f);
    EXPECT_EQ(face.face, 1u);

    // Front faces only for a one-sided material: from the far side nothing is hit.
    distance = 100.0f;
    // The planes are 13 and 17 away, well within the limit of 100, so their facing is what rules
    // them out.
    EXPECT_FALSE(instance->TestCollisionGeometry({{0, 0, 20}, {0, 0, -1}}, distance, face));
}

TEST_F(IndexedMeshInstanceTest, RayPickMissesOnAZeroScaleAMissedBoxAndAClonesDefaultBox) {
    MakePlanes(0);
    auto instance = Bind();
    float distance = 10.0f;
    ConstFaceDescriptor face;
    EXPECT_FALSE(instance->TestCollisionGeometry({{5, 5, 0}, {0, 0, 1}}, distance, face));  // outside the box
    // One zero component is enough for a miss, although the ray runs straight through the unscaled
    // triangles.
    instance->SetScale({1, 0, 1});
    EXPECT_FALSE(instance->TestCollisionGeometry({{0, 0, 0}, {0, 0, 1}}, distance, face));
    // The scale is restored before cloning because a clone copies it; otherwise the miss below
    // could come from the zero scale and not from the clone's default box.
    instance->SetScale({1, 1, 1});
    auto clone = instance->CreateInstance();
    EXPECT_FALSE(static_cast<KorvalIndexedMeshInstance*>(clone.get())->TestCollisionGeometry({{0, 0, 0}, {0, 0, 1}},
                                                                                               distance, face));
    // None of the misses may touch the caller's distance.
    EXPECT_EQ(distance, 10.0f);
}

TEST_F(IndexedMeshInstanceTest, ARayPickOnADoubleSidedMaterialHitsBackFacesAndSkipsBadIndices) {
    // The first triangle names a vertex that does not exist and is skipped.
    def.AddChunk(MakeChunk("planes", TwoPlanes(), {0, 1, 40, 3, 4, 5}, kPrimitiveTriangleList), 1u);
    def.FitBox(TwoPlanes());
    auto instance = Bind();
    float distance = 100.0f;
    ConstFaceDescriptor face;
    ASSERT_TRUE(instance->TestCollisionGeometry({{0, 0, 20}, {0, 0, -1}}, distance, face));
    // The plane at z = 7 is 20 - 7 = 13 away. The skipped triangle still counts in the numbering,
    // so the hit is face 1, not face 0.
    EXPECT_FLOAT_EQ(distance, 13.0f);
    EXPECT_EQ(face.face, 1u);
}

// With eight indices, face f of a list uses 3f to 3f + 2, so face 2 would need index 8 and fails.
// A strip face uses f, f + 1, f + 2 with the last two swapped when f is odd, to keep the winding:
// face 3 gives 3, 5, 4. A fan face uses 0, f + 1, f + 2: face 3 gives 0, 4, 5.
TEST_F(IndexedMeshInstanceTest, FaceCornersAndVerticesFollowThePrimitive) {
    const std::vector<Vector3> points(8);
    const uint32_t primitives[] = {kPrimitiveTriangleList, kPrimitiveTriangleStrip, kPrimitiveTriangleFan, 2u};
    // The position in the primitive list becomes the chunk index that the cases refer to, so chunk
    // 3 is the one whose primitive has no faces.
    for (uint32_t primitive : primitives) def.AddChunk(MakeChunk("c", points, {0, 1, 2, 3, 4, 5, 6, 7}, primitive, 2));
    auto instance = Bind();
    struct Case {
        uint32_t chunk, face;
        bool ok;
        uint32_t corners[3];
    } cases[] = {
        {0, 0, true, {0, 1, 2}}, {0, 1, true, {3, 4, 5}}, {0, 2, false, {}},    // list; face 2 runs past the indices
        {1, 2, true, {2, 3, 4}}, {1, 3, true, {3, 5, 4}}, {1, 6, false, {}},    // strip, even and odd
        {2, 0, true, {0, 1, 2}}, {2, 3, true, {0, 4, 5}},                       // fan
        {3, 0, false, {}},                                                      // no faces in this primitive
        {9, 0, false, {}},                                                      // no such chunk
    };
    for (const Case& c : cases) {
        // No case expects 77, so a corner that is not written fails the comparison.
        uint32_t got[3] = {77, 77, 77};
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << " face " << c.face);
        ASSERT_EQ(instance->GetFaceCorners({instance.get(), c.face, c.chunk}, got), c.ok);
        if (!c.ok) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k], c.corners[k]);
            uint32_t vertex = 0;
            // Asked one corner at a time, the instance must give the same answer as for the whole
            // face.
            instance->GetFaceVertex({instance.get(), c.face, c.chunk}, k, vertex);
            EXPECT_EQ(vertex, c.corners[k]);  // the indices equal their positions here
        }
    }
    uint32_t untouched = 55;
    // The call returns nothing, so an untouched output is the sole sign of failure; a caller
    // should set the variable beforehand.
    instance->GetFaceVertex({instance.get(), 0, 3}, 1, untouched);
    EXPECT_EQ(untouched, 55u);
}

TEST_F(IndexedMeshInstanceTest, FaceNormalsCentresAndNeighbours) {
    // Face 0 a real triangle, face 1 degenerate (three points on a line).
    GeometryChunk* chunk = def.AddChunk(MakeChunk("c", {{0, 0, 0}, {0, 3, 0}, {3, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
                                                  {0, 1, 2, 3, 4, 5}, kPrimitiveTriangleList));
    // Each edge entry packs the neighbour's chunk in the high 16 bits and its face in the low 16,
    // so 0x00020005 is face 5 of chunk 2; all bits set means no neighbour. There is one entry for
    // two faces, which lets the query for face 1 run past the end.
    std::vector<GeometryChunk::FaceNeighbors> neighbours{{{0x00020005u, 0xFFFFFFFFu, 1u}}};
    chunk->SetFaceNeighborArray(neighbours);
    auto instance = Bind();
    // (p0 - p1) x (p1 - p2) = (0,-3,0) x (-3,3,0) = (0, 0, -9).
    EXPECT_EQ(instance->GetFaceNormal({instance.get(), 0, 0}), (Vector3{0, 0, -1}));
    // Both edges run along (1,1,1), so the cross product is zero and has no direction to
    // normalise; the x axis is returned instead.
    EXPECT_EQ(instance->GetFaceNormal({instance.get(), 1, 0}), (Vector3{1, 0, 0}));
    // The mean of the three corners: x = (0 + 0 + 3) / 3 = 1 and y = (0 + 3 + 0) / 3 = 1.
    const Vector3 centre = instance->GetFaceCenter({instance.get(), 0, 0});
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);

    ConstFaceDescriptor out;
    ASSERT_TRUE(instance->GetFaceNeighbor({instance.get(), 0, 0}, 0, out));
    EXPECT_EQ(out.chunk, 2u);
    EXPECT_EQ(out.face, 5u);
    EXPECT_EQ(out.geometry, instance.get());
    EXPECT_FALSE(instance->GetFaceNeighbor({instance.get(), 0, 0}, 1, out));
    EXPECT_FALSE(instance->GetFaceNeighbor({instance.get(), 1, 0}, 0, out));  // past the neighbour array
    EXPECT_FALSE(instance->GetFaceNeighbor({instance.get(), 0, 0}, 3, out));  // no such edge

    // A stored face normal wins over the computed one.
    chunk->GetFaceNormalArray()->assign({Vector3{0, 1, 0}, Vector3{0, 0, 1}});
    // The normals were assigned after binding, yet the instance sees them because it shares the
    // chunk. Face 1 gave (1,0,0) when computed, so this answer must come from the array.
    EXPECT_EQ(instance->GetFaceNormal({instance.get(), 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_EQ(instance->GetFaceMaterial({instance.get(), 0, 0}), def.GetMaterial(0));
}

TEST_F(IndexedMeshInstanceTest, SetTextureFromBitmapMapsTheBitmapFormat) {
    MakePlanes();
    // The test keeps its own pointer to the texture, because the instance changes that object in
    // place and the new format is read from it directly.
    auto* texture = new Texture("skin", false);
    def.GetMaterial(0)->SetTexture(0, texture, 1.0f);
    auto instance = Bind();
    struct Case {
        int32_t bitmap;
        bool ok;
        int32_t display;
    } cases[] = {{1, true, 5}, {2, true, 1}, {3, true, 3}, {4, true, 8}, {5, false, 0}, {0, false, 0}};
    // Bitmap and display number their formats differently: 1 becomes 5 and 4 becomes 8, while 3
    // happens to stay 3. A bitmap format without a counterpart is refused.
    for (const Case& c : cases) {
        Bitmap bitmap(2, 2, Bitmap::kFormatArgb);
        // Overrides just the format code; the bitmap was created as a 2 by 2 ARGB image in each
        // case.
        bitmap.SetFormat(c.bitmap);
        EXPECT_EQ(instance->SetTextureFromBitmap(1, 2, 0, 0, bitmap), c.ok) << c.bitmap;
        if (c.ok) {
            EXPECT_EQ(texture->GetPixelFormat(), c.display);
        }
    }
    Bitmap bitmap(2, 2, Bitmap::kFormatArgb);
    EXPECT_FALSE(instance->SetTextureFromBitmap(0, 0, 0, 3, bitmap));  // no texture in slot 3
    EXPECT_FALSE(instance->SetTextureFromBitmap(0, 0, 4, 0, bitmap));  // no chunk 4
    EXPECT_FALSE(instance->SetTextureFromFile(0, 0, 0, 0, "no/such/file.bmp"));
    texture->Release();
}

TEST_F(IndexedMeshInstanceTest, AddChunkTakesOnlyUnskinnedChunks) {
    MakePlanes();
    auto instance = Bind();
    // Cloned before the edits, so at this point both instances hold the same arrays, and an
    // addition made in place would show in the clone.
    auto clone = instance->CreateInstance();
    auto* sharing = static_cast<KorvalIndexedMeshInstance*>(clone.get());

    GeometryChunk* software = MakeChunk("s", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned);
    GeometryChunk* hardware = MakeChunk("h", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList);
    // The second way to be skinned: this chunk has no software flag, but an influence matrix is
    // enough for a refusal.
    hardware->AddInfluenceMatrix(0);
    auto* material = new Material("extra", "onetex");
    EXPECT_FALSE(instance->AddChunk(software, material));
    EXPECT_FALSE(instance->AddChunk(hardware, material));
    EXPECT_EQ(instance->GetChunkCount(), 1u);

    GeometryChunk* plain = MakeChunk("p", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList);
    ASSERT_TRUE(instance->AddChunk(plain, material));
    EXPECT_EQ(instance->GetChunk(1), plain);
    // One reference belongs to the test and one to the instance. The material's count of 2 also
    // shows that the two refused additions took no reference.
    EXPECT_EQ(plain->GetReferenceCount(), 2);
    EXPECT_EQ(material->GetReferenceCount(), 2);
    EXPECT_EQ(instance->GetMaterial(1), material);
    EXPECT_EQ(instance->GetChunk(0), def.GetChunk(0));
    EXPECT_EQ(sharing->GetChunkCount(), 1u);  // the clone's arrays are untouched

    GeometryChunk* privateOne = MakeChunk("q", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList | kChunkPrivateArrays);
    ASSERT_TRUE(instance->AddChunk(privateOne, material));
    // A chunk flagged for private arrays is not stored itself: the instance keeps a copy, and the
    // caller's chunk remains independent of it.
    EXPECT_NE(instance->GetChunk(2), privateOne);
    EXPECT_NE(instance->GetChunk(2)->GetItemArray(1).data, privateOne->GetItemArray(1).data);
    EXPECT_EQ(PositionOf(instance->GetChunk(2), 2), PositionOf(privateOne, 2));
    // Two faces from the planes and one from each of the two accepted chunks.
    EXPECT_EQ(instance->GetFaceCount(), 4u);

    for (GeometryChunk* c : {software, hardware, plain, privateOne}) c->Release();
    material->Release();
}

TEST_F(IndexedMeshInstanceTest, AppendToChunkEditsAPrivateCopy) {
    MakePlanes();
    auto instance = Bind();
    GeometryChunk* other = MakeChunk("o", {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {0, 2, 1}, kPrimitiveTriangleList);
    // The target has six vertices, so the appended indices 0, 2, 1 are shifted by 6 and become 6,
    // 8, 7.
    ASSERT_TRUE(instance->AppendToChunk(other, 0));
    GeometryChunk* own = instance->GetChunk(0);
    EXPECT_NE(own, def.GetChunk(0));
    EXPECT_EQ(def.GetChunk(0)->GetVertexCount(), 6u);
    EXPECT_EQ(own->GetVertexCount(), 9u);
    EXPECT_EQ(own->GetFaceCount(), 3u);
    EXPECT_EQ(*own->GetIndexArray(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 8, 7}));
    // Vertex 7 is the appended chunk's vertex 1, which shows that the vertices keep their order
    // behind the old six.
    EXPECT_EQ(PositionOf(own, 7), (Vector3{6, 5, 5}));
    EXPECT_EQ(PositionOf(def.GetChunk(0), 0), (Vector3{-1, -1, 3}));

    // Each of these chunks differs from the target in one respect: primitive, number of passes,
    // software skinning or vertex layout. Each difference alone must be enough for a refusal.
    GeometryChunk* strip = MakeChunk("s", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleStrip);
    GeometryChunk* twoPass = MakeChunk("t", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList);
    twoPass->SetNumPasses(2);
    GeometryChunk* software = MakeChunk("w", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList | kChunkSoftwareSkinned);
    GeometryChunk* otherLayout = MakeChunk("l", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList, -1, [] {
        StandardChunkHint hint;
        hint.words[2] = 1;  // a texture set the target lacks
        return hint;
    }());
    for (GeometryChunk* refused : {strip, twoPass, software, otherLayout}) EXPECT_FALSE(instance->AppendToChunk(refused, 0));
    EXPECT_FALSE(instance->AppendToChunk(other, 1));
    // Still 6 + 3 vertices, so the refused calls changed nothing before giving up.
    EXPECT_EQ(instance->GetChunk(0)->GetVertexCount(), 9u);
    for (GeometryChunk* c : {other, strip, twoPass, software, otherLayout}) c->Release();
}

TEST_F(IndexedMeshInstanceTest, AClonesSharesArraysButNotBoxMipOrChunkBones) {
    MakePlanes();
    def.AddChunk(MakeChunk("second", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList));
    auto root = std::make_unique<ParticleBone>("root");
    root->AddChild(std::make_unique<ParticleBone>("arm"));
    def.SetSkeletonRoot(std::move(root));
    def.SetChunkBoneNames({"arm", ""});
    auto* resource = new Resource("meshes/body.im", nullptr);
    auto instance = std::make_unique<KorvalIndexedMeshInstance>(&kernel);
    instance->InitFromResource(resource, &def);
    instance->SetScale({2, 2, 2});
    instance->SetOpacity(0.25f);
    // The list has one slot per chunk, in chunk order; a chunk that has no bone keeps a null slot
    // so that the positions still match.
    ASSERT_EQ(instance->GetChunkBones().Size(), 2);
    EXPECT_EQ(instance->GetChunkBones()[0]->GetName(), "arm");
    EXPECT_EQ(instance->GetChunkBones()[1], nullptr);

    auto clone = instance->CreateInstance();
    auto* copy = static_cast<KorvalIndexedMeshInstance*>(clone.get());
    EXPECT_EQ(copy->GetID(), 17);
    EXPECT_EQ(copy->GetChunkArray(), instance->GetChunkArray());
    EXPECT_EQ(copy->GetMaterialArray(), instance->GetMaterialArray());
    EXPECT_TRUE(copy->GetBox().IsZero());
    EXPECT_EQ(copy->GetMipFactor(), 0.0f);
    // The entries are plain pointers into the source's particle tree. The clone has a tree of its
    // own, as the search for "arm" shows below, so copied entries would refer to the wrong bones
    // and dangle once the source is gone.
    EXPECT_TRUE(copy->GetChunkBones().IsEmpty());
    EXPECT_EQ(copy->GetScale(), (Vector3{2, 2, 2}));
    EXPECT_TRUE(copy->IsScaled());
    EXPECT_EQ(copy->GetOpacity(), 0.25f);
    EXPECT_EQ(copy->GetResource(), resource);
    EXPECT_NE(copy->FindByName("arm"), nullptr);  // the tree was copied with the particle
    EXPECT_NE(copy->FindByName("arm"), instance->FindByName("arm"));
    // The source goes first while the clone still uses the shared arrays, which must survive until
    // the last holder lets go. The test's own resource reference is released after both instances.
    instance.reset();
    clone.reset();
    resource->Release();
}

TEST_F(IndexedMeshInstanceTest, RenderCachesChunksWithFacesAndFollowsCulledBones) {
    MakePlanes();
    // A chunk without faces is still counted in the lighting call, which says 2, but is never
    // cached for drawing.
    def.AddChunk(MakeChunk("empty", TwoPlanes(), {}, kPrimitiveTriangleList));
    auto instance = Bind();
    Display* display = kernel.GetDisplay();
    DisplayMatrix matrix = kIdentityMatrix;
    instance->SetScale({1, 1, 2});
    instance->Render(display, nullptr, matrix);
    // Because the caller's matrix is overwritten, a caller that needs the unscaled one later has
    // to keep a copy.
    EXPECT_EQ(matrix[10], 2.0f);  // the matrix is scaled in place
    EXPECT_EQ(display->GetRecord(), (std::vector<std::string>{"CalculateLighting 2", "CacheChunk m0 planes"}));
    display->ClearRecord();
    instance->Render(display, nullptr, matrix);  // lighting is worked out once until asked again
    EXPECT_EQ(display->GetRecord(), (std::vector<std::string>{"CacheChunk m0 planes"}));

    FixtureDefinition boned;
    auto* capturing = new CapturingMaterial("m0", "onetex");
    boned.AddChunk(MakeChunk("on-arm", TwoPlanes(), {0, 1, 2}, kPrimitiveTriangleList), 0, capturing);
    auto root = std::make_unique<ParticleBone>("root");
    auto arm = std::make_unique<ParticleBone>("arm");
    arm->SetPosition({2, 0, 0});
    root->AddChild(std::move(arm));
    boned.SetSkeletonRoot(std::move(root));
    boned.SetChunkBoneNames({"arm"});
    KorvalIndexedMeshInstance withBones(&kernel);
    withBones.InitFromResource(nullptr, &boned);
    // The bone's frame is taken relative to the instance; if this position were applied as well,
    // the x translation checked at the end would be 12 instead of 2.
    withBones.SetPosition({10, 0, 0});  // already part of the instance matrix below
    display->SetFrameNumber(4);
    display->ClearRecord();
    DisplayMatrix placed = kIdentityMatrix;
    placed[14] = 5.0f;
    DisplayMatrix identity = placed;
    // The display is at frame 4 and the arm has not been culled in that frame, so its chunk is
    // left out. Lighting is worked out regardless.
    withBones.Render(display, nullptr, identity);
    EXPECT_EQ(display->GetRecord(), (std::vector<std::string>{"CalculateLighting 1"}));  // the bone was not culled
    // Matching the display's frame number makes the bone count as visible, and its chunk is drawn.
    // No lighting call follows, since the previous Render already did that work.
    withBones.FindByName("arm")->SetLastCulledFrame(4);
    display->ClearRecord();
    withBones.Render(display, nullptr, identity);
    EXPECT_EQ(display->GetRecord(), (std::vector<std::string>{"CacheChunk m0 on-arm"}));
    // Drawn with the bone's frame inside the instance, placed by the instance matrix.
    EXPECT_EQ(capturing->last[12], 2.0f);
    // Together the three translations are the bone's (2, 0, 0) plus the instance matrix's (0, 0,
    // 5).
    EXPECT_EQ(capturing->last[13], 0.0f);
    EXPECT_EQ(capturing->last[14], 5.0f);
}

TEST_F(IndexedMeshInstanceTest, RenderChunksPlacesAndDrawsEachChunk) {
    MakePlanes();
    auto instance = Bind();
    Display* display = kernel.GetDisplay();
    // This path draws directly: the world matrix has to be set before the geometry that uses it,
    // and no chunk is cached with a material.
    instance->RenderChunks(display, nullptr, kIdentityMatrix, false);
    EXPECT_EQ(display->GetRecord(), (std::vector<std::string>{"SetWorldMatrix", "RenderGeometry none 1 0"}));
}

TEST_F(IndexedMeshInstanceTest, ProjectVerticesAppliesTheFirstTwoRowsAndTheOffset) {
    def.AddChunk(MakeChunk("c", {{1, 2, 3}, {0, 0, 1}}, {}, kPrimitiveTriangleList));
    auto instance = Bind();
    // Columns (1, 0, _), (0, 2, _), (1, 1, _): x' = x + z, y' = 2y + z.
    const float m[9] = {1, 0, 9, 0, 2, 9, 1, 1, 9};
    BlockList<Vector2, 13> points;
    instance->ProjectVertices(points, m, {10, 20});
    // The chunk has no indices, so the projection must walk the vertices and not the faces.
    ASSERT_EQ(points.Size(), 2);
    EXPECT_EQ(*points.At(0), (Vector2{14, 27}));
    EXPECT_EQ(*points.At(1), (Vector2{11, 21}));
}

} // namespace
} // namespace Vex
