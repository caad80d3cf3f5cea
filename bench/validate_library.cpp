/*
 * Fills a content root with synthetic assets, each in its own folder with textures, meshes, a
 * config.txt and a thumbnail, and lists them as validation commands. GenerateLibrary calls
 * MakeAsset for each number from 1 up. MakeAsset draws its choices from a generator seeded by the
 * library seed and that number, plans textures and mesh chunks, and hands the plans to the
 * writers. The writers build each file in memory, write it whole and add to one shared
 * LibraryFacts. Names tie the files together: materials name textures, and the config names meshes
 * and attachment points, so these strings must change together. A failed write throws and ends the
 * run.
 */
#include "bench/validate_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "vex/testing/image_fixture.h"

#include "assetdb/folders/asset_folders.h"
#include "core/kuid/kuid.h"
#include "media/material/bump_material.h"
#include "vex/testing/qofr_fixture.h"

namespace KorvalBench {
namespace {

using Vex::testing::GeomFixture;
using Vex::testing::MatlFixture;
using Vex::testing::QofrFixture;

// Every generated KUID has this user id and differs only in the asset number.
constexpr int32_t kUserId = 523;
constexpr uint32_t kBumpSlot = Vex::KorvalBumpMaterial::kBumpSlot;  // its normal map

// A small deterministic generator (splitmix64), one stream per asset.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The state only steps by a fixed odd constant, so it passes through all 64-bit values before
    // repeating. The shifts and multiplications mix the returned value and never feed back into
    // the state. Unsigned wraparound is intended.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [low, high].
    uint32_t Between(uint32_t low, uint32_t high) { return low + static_cast<uint32_t>(Next() % (high - low + 1)); }
    // True with the given chance in percent.
    bool Chance(uint32_t percent) { return Next() % 100 < percent; }

private:
    uint64_t state_;
};

// The folder must already exist. An existing file is replaced, so a second run over the same root
// overwrites the first.
void WriteBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

// Pixels of a synthetic painted surface: a colour gradient with panel lines and a little
// noise, so that JPEG compresses it about as well as a real texture. RGB, rows top down.
std::vector<uint8_t> Paint(uint32_t width, uint32_t height, uint64_t seed) {
    // Widening the first factor makes the whole product size_t, so it cannot overflow 32 bits.
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    const uint8_t base[3] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16)};
    // The low three bytes of the seed give the base colour and the high half gives the noise. The
    // low bit is forced on because a xorshift state of zero would stay zero.
    uint32_t noise = static_cast<uint32_t>(seed >> 32) | 1u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Lines are two pixels thick, at every 64th column and every 128th row.
            const bool line = (x % 64) < 2 || (y % 128) < 2;
            uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // The channels weigh x and y differently, so the hue shifts across the image. In a
                // 512x512 image at x = 256, y = 0, red gains 256 * 1 * 64 / 1024 = 16 and blue
                // gains 48.
                int v = base[c] / 2 + 64 + static_cast<int>((x * (c + 1) + y * (3 - c)) * 64 / (width + height));
                // The shift binds tighter than the mask, so each channel takes four different bits
                // of the one noise word, giving -8 to 7.
                v += static_cast<int>(noise >> (8 * c) & 15u) - 8;
                if (line) v /= 3;
                // A bright base plus the gradient can pass 255, and without the clamp the cast
                // would wrap it to a dark value.
                p[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return rgb;
}

std::vector<uint8_t> JpegBytes(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    return Vex::testing::EncodeJpeg(width, height, rgb, 85);
}

// Low byte first, as both TGA and BMP headers require. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFFu);
    Put16(b, v >> 16);
}

// One row of the RGB pixels as blue, green, red, with an alpha ramp across the row when asked.
void AppendBgrRow(std::vector<uint8_t>& b, const std::vector<uint8_t>& rgb, uint32_t row, uint32_t width, bool alpha) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[(size_t{row} * width + x) * 3];
        b.push_back(p[2]);
        b.push_back(p[1]);
        b.push_back(p[0]);
        // Dividing by width - 1 makes the ramp run from 0 in the first column to exactly 255 in
        // the last. The width must be at least 2, and textures with alpha here are 256 or wider.
        if (alpha) b.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
    }
}

// An uncompressed TGA, 24-bit, or 32-bit with an alpha ramp; rows bottom up as most painting
// programs write them.
std::vector<uint8_t> TgaBytes(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, bool alpha) {
    // The 2 marks uncompressed true colour. After the size come the bits per pixel and the
    // descriptor byte, which holds the number of alpha bits. Its origin bits stay clear, meaning
    // bottom left, which is why the rows are appended from the last to the first.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(alpha ? 32 : 24);
    b.push_back(alpha ? 8 : 0);
    b.reserve(b.size() + size_t{width} * height * (alpha ? 4 : 3));
    // The test comes before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter never wraps inside it.
    for (uint32_t row = height; row-- > 0;) AppendBgrRow(b, rgb, row, width, alpha);
    return b;
}

// A 24-bit BMP, rows bottom up, each padded to four bytes.
std::vector<uint8_t> BmpBytes(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    // Rounds the row up to a multiple of four: a width of 10 takes 30 bytes and is stored as 32.
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b = {'B', 'M'};
    // The pixels begin at byte 54, after a 14-byte file header and a 40-byte info header, so the
    // file size is 54 plus the padded rows.
    Put32(b, 54 + stride * height);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    // A positive height tells readers that the rows run bottom up, matching the loop below.
    Put32(b, height);
    Put16(b, 1);
    Put16(b, 24);
    // Six zero fields complete the 40-byte info header, the first of them meaning no compression.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (uint32_t row = height; row-- > 0;) {
        AppendBgrRow(b, rgb, row, width, false);
        b.resize(b.size() + (stride - width * 3), 0);
    }
    return b;
}

enum class ImageKind { Jpeg, Tga, TgaAlpha, Bmp };

// What MakeAsset decides about a texture before WriteTexture paints and encodes it.
struct TexturePlan {
    std::string name;  // "<name>.texture" is what the material names
    uint32_t width, height;
    ImageKind kind;
};

// Writes the image and its description; returns the image's file name.
std::string WriteTexture(const std::filesystem::path& folder, const TexturePlan& t, uint64_t seed, LibraryFacts& facts) {
    const std::vector<uint8_t> rgb = Paint(t.width, t.height, seed);
    std::vector<uint8_t> bytes;
    std::string image;
    switch (t.kind) {
    case ImageKind::Jpeg:
        bytes = JpegBytes(t.width, t.height, rgb);
        image = t.name + ".jpg";
        ++facts.jpegFiles;
        break;
    case ImageKind::Tga:
    case ImageKind::TgaAlpha:
        bytes = TgaBytes(t.width, t.height, rgb, t.kind == ImageKind::TgaAlpha);
        image = t.name + ".tga";
        // Both TGA kinds land in this one counter.
        ++facts.tgaFiles;
        break;
    case ImageKind::Bmp:
        bytes = BmpBytes(t.width, t.height, rgb);
        image = t.name + ".bmp";
        ++facts.bmpFiles;
        break;
    }
    WriteBytes(folder / image, bytes.data(), bytes.size());
    std::string description = "Primary=" + image + "\r\nTile=st\r\n";
    if (t.kind == ImageKind::TgaAlpha) description += "AlphaKind=full\r\n";
    // A normal map is recognised by its name alone. "body_normal" from MakeAsset matches, and
    // renaming it would silently drop this line.
    if (t.name.find("normal") != std::string::npos) description += "NormalMap=1\r\n";
    WriteText(folder / (t.name + ".texture.txt"), description);
    ++facts.imageFiles;
    // Bytes count the encoded file, pixels the decoded image.
    facts.imageBytes += bytes.size();
    facts.imagePixels += uint64_t{t.width} * t.height;
    return image;
}

// A gently waved grid of about `faces` triangles, with texture coordinates and normals.
GeomFixture Grid(uint32_t faces, float offset) {
    // Finds the largest side whose 2 * side * side triangles stay within the request: 2000 faces
    // give side 31 and 1922 triangles. Fewer than 8 still give a single cell of two. The cap of
    // 250 keeps the 251 * 251 = 63001 vertices within 16-bit indices.
    uint32_t side = 1;
    while (2 * (side + 1) * (side + 1) <= faces && side < 250) ++side;
    GeomFixture g;
    for (uint32_t y = 0; y <= side; ++y) {
        for (uint32_t x = 0; x <= side; ++x) {
            const float fx = static_cast<float>(x) / side, fy = static_cast<float>(y) / side;
            // The grid is 10 units wide from the offset on, and the height repeats every seven
            // diagonals between 0 and 1.2.
            g.positions.insert(g.positions.end(), {fx * 10.0f + offset, fy * 6.0f, 0.2f * ((x + y) % 7)});
            g.uvs.insert(g.uvs.end(), {fx, fy});
            g.normals.insert(g.normals.end(), {0.0f, 0.0f, 1.0f});
        }
    }
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Each row holds side + 1 vertices, so c lies one row beyond a. The cell splits along
            // the diagonal from a to c + 1: with side 31 the first cell gives 0, 1, 33 and 0, 33,
            // 32.
            const uint16_t a = static_cast<uint16_t>(y * (side + 1) + x), c = static_cast<uint16_t>(a + side + 1);
            g.indices.insert(g.indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(c + 1), a,
                                               static_cast<uint16_t>(c + 1), c});
        }
    }
    return g;
}

// One material with the grid that carries it, used by both mesh writers. The face count is a
// request that Grid rounds down.
struct ChunkPlan {
    std::string material;  // a decorated material name, "<base>.m.<kind>"
    std::vector<MatlFixture::Texture> textures;
    uint32_t faces;
};

uint64_t WriteMesh(const std::filesystem::path& path, const std::vector<ChunkPlan>& chunks,
                   const std::vector<std::string>& points, LibraryFacts& facts) {
    QofrFixture w;
    w.BeginContainer("IDXM");
    // The chunk count goes in ahead of the chunks, so it must equal the number of chunks the loop
    // writes.
    Vex::testing::WriteInfo(w, 103, static_cast<uint32_t>(chunks.size()));
    uint64_t faces = 0;
    float offset = 0.0f;
    for (const ChunkPlan& c : chunks) {
        MatlFixture material;
        material.name = c.material;
        material.textures = c.textures;
        const GeomFixture geom = Grid(c.faces, offset);
        // Grid is 10 units wide, so this step sets the chunks side by side without overlap.
        offset += 10.0f;
        // Counted from the indices, since the grid may hold fewer triangles than were asked for.
        faces += geom.indices.size() / 3;
        Vex::testing::WriteChunk(w, material, geom);
    }
    // Without points the block is left out altogether, as for the detail mesh.
    if (!points.empty()) {
        w.Begin("ATCH", 100).U32(static_cast<uint32_t>(points.size()));
        float x = 0.0f;
        // x grows inside the call, so the points stand at x = 1, 2 and so on.
        for (const std::string& name : points) w.Str(name).Identity3x3().Vec3(x += 1.0f, 0.0f, 3.0f);
        w.End();
    }
    const std::vector<uint8_t> bytes = w.Finish();
    WriteBytes(path, bytes.data(), bytes.size());
    ++facts.meshFiles;
    facts.meshBytes += bytes.size();
    facts.faces += faces;
    return faces;
}

// A chunked LOD mesh of the body's chunks at three distances: whole, a third and a tenth of
// the faces (never under 300 at the last level, which the checks would warn about).
uint64_t WriteLodMesh(const std::filesystem::path& path, const std::vector<ChunkPlan>& chunks,
                      const std::vector<std::string>& points, LibraryFacts& facts) {
    Vex::testing::LodFixture f;
    // Parts refer to materials by position, so the list must start empty for entry j to belong to
    // chunk j.
    f.materials.clear();
    for (const ChunkPlan& c : chunks) {
        MatlFixture material;
        material.name = c.material;
        material.textures = c.textures;
        f.materials.push_back(material);
    }
    for (const std::string& name : points) f.points.push_back({name, {1.0f, 0.0f, 3.0f}});
    uint64_t faces = 0;
    const uint32_t divisors[] = {1, 3, 10};
    for (uint32_t level = 0; level < 3; ++level) {
        Vex::testing::LodLevelFixture l;
        l.distance = 150.0f * static_cast<float>(level);
        float offset = 0.0f;
        for (uint32_t j = 0; j < chunks.size(); ++j) {
            // The first chunk has a floor of 300 and the others 20. A body of 1500 asks for 1500,
            // 500 and then 300 instead of 150; a trim of 200 asks for 200, 66 and 20.
            const uint32_t want = std::max<uint32_t>(chunks[j].faces / divisors[level], j == 0 ? 300 : 20);
            GeomFixture geom = Grid(want, offset);
            offset += 10.0f;
            // Only the full-detail level counts as faces, while the byte total covers all three
            // levels. The count must be read before the geometry is moved away below.
            if (level == 0) faces += geom.indices.size() / 3;
            l.parts.push_back({j, std::move(geom), false});
        }
        f.levels.push_back(std::move(l));
    }
    const std::vector<uint8_t> bytes = Vex::testing::LodMeshFile(f);
    WriteBytes(path, bytes.data(), bytes.size());
    ++facts.meshFiles;
    ++facts.lodMeshFiles;
    facts.meshBytes += bytes.size();
    facts.faces += faces;
    return faces;
}

// About 30% of sides are 256, 50% are 512 and 20% are 1024.
uint32_t TextureSide(Random& r) {
    const uint32_t roll = r.Between(0, 99);
    return roll < 30 ? 256 : roll < 80 ? 512 : 1024;
}

// About half are JPEG, 20% plain TGA, 10% TGA with alpha and 20% BMP.
ImageKind ImageKindFor(Random& r) {
    const uint32_t roll = r.Between(0, 99);
    return roll < 50 ? ImageKind::Jpeg : roll < 70 ? ImageKind::Tga : roll < 80 ? ImageKind::TgaAlpha : ImageKind::Bmp;
}

// Indexed by the asset number modulo 10, so repeated entries set the mix exactly: ten consecutive
// assets hold five scenery, two trackside, one bridge and two track. Asset 7 is a bridge under any
// seed.
const char* const kKinds[] = {"scenery", "scenery", "scenery", "scenery", "scenery",
                              "scenery-trackside", "scenery-trackside", "bridge", "track", "track"};
// The draws from this table and the next use the fixed range 0 to 5, so a change in length needs a
// change there too.
const char* const kRegions[] = {"UK", "DE", "US", "FR", "AU", "NL"};
const char* const kEras[] = {"1900s", "1930s", "1950s", "1970s", "1990s", "2010s"};

// The same seed and number give the same choices, because every choice comes from r in a fixed
// order. Adding or removing a draw changes all later choices of this asset but leaves other assets
// alone.
GeneratedAsset MakeAsset(const std::filesystem::path& root, int number, uint32_t seed, LibraryFacts& facts) {
    // The seed fills the high half and the multiplied number is mixed in, so neighbouring assets
    // start from distant states.
    Random r((uint64_t{seed} << 32) ^ static_cast<uint64_t>(number) * 0x2545F4914F6CDD1Dull);
    GeneratedAsset asset;
    const KUID kuid(kUserId, number, 0);
    asset.kuid = "<kuid:" + std::to_string(kUserId) + ":" + std::to_string(number) + ">";
    asset.kind = kKinds[number % 10];
    char hash[16];
    std::snprintf(hash, sizeof hash, "hash-%02X", LocalHashNumber(kuid));
    const std::filesystem::path folder =
        root / "local" / hash / ("kuid " + std::to_string(kUserId) + " " + std::to_string(number));
    // Must come before the first WriteTexture, since the writers do not create folders.
    std::filesystem::create_directories(folder);
    asset.folder = folder.string();

    // Textures: a body paint, a trim sheet, sometimes a normal map for a bump material.
    const bool bump = r.Chance(25);
    const uint32_t bodySide = TextureSide(r);
    // Braced lists are evaluated left to right, which keeps these draws in a fixed order. The body
    // is half as high as wide about one time in five, and the trim is 256 or 512 wide.
    std::vector<TexturePlan> textures = {
        {"body", bodySide, r.Chance(20) ? bodySide / 2 : bodySide, ImageKindFor(r)},
        {"trim", 256u << r.Between(0, 1), 256, r.Chance(60) ? ImageKind::Tga : ImageKind::Bmp},
    };
    // Takes the body's size and is written only for bump assets, the same condition under which a
    // material below names it.
    if (bump) textures.push_back({"body_normal", textures[0].width, textures[0].height, ImageKind::Tga});
    for (size_t t = 0; t < textures.size(); ++t)
        asset.images.push_back(WriteTexture(folder, textures[t], r.Next(), facts));

    // Meshes: a body of two or three chunks, sometimes a detail part attached to it.
    std::vector<ChunkPlan> body;
    if (bump) body.push_back({"body.m.tbumptex", {{0, "body.texture", 1.0f}, {kBumpSlot, "body_normal.texture", 1.0f}},
                              r.Between(1500, 9000)});
    else body.push_back({"body.m.onetex", {{0, "body.texture", 1.0f}}, r.Between(1500, 9000)});
    body.push_back({"trim.m.onetex", {{0, "trim.texture", 1.0f}}, r.Between(200, 2000)});
    // Glass borrows the trim texture, so it needs no image of its own.
    if (r.Chance(50)) body.push_back({"glass.m.onetex", {{0, "trim.texture", 1.0f}}, r.Between(50, 400)});
    // This one choice governs the "a.detail" point in the body, the detail.im file and its
    // mesh-table entry, which have to appear together.
    const bool detail = r.Chance(35);
    const std::vector<std::string> points =
        detail ? std::vector<std::string>{"a.detail", "a.light0"} : std::vector<std::string>{"a.light0"};
    // One body in five is a level-of-detail mesh.
    const std::string bodyMesh = r.Chance(20) ? "body.lm" : "body.im";
    // The file name picked above also selects the writer, so extension and content always agree.
    if (bodyMesh == "body.lm") asset.faces += WriteLodMesh(folder / bodyMesh, body, points, facts);
    else asset.faces += WriteMesh(folder / bodyMesh, body, points, facts);
    asset.meshes.push_back(bodyMesh);
    if (detail) {
        asset.faces += WriteMesh(folder / "detail.im", {{"detail.m.onetex", {{0, "trim.texture", 1.0f}}, r.Between(200, 1500)}},
                                 {}, facts);
        asset.meshes.push_back("detail.im");
    }

    std::string config = "kuid " + asset.kuid + "\nkind \"" + asset.kind + "\"\n";
    config += "username \"Generated " + asset.kind + " " + std::to_string(number) + "\"\n";
    config += "korval-build 3.0\n";
    config += "category-region \"" + std::string(kRegions[r.Between(0, 5)]) + "\"\n";
    config += "category-era \"" + std::string(kEras[r.Between(0, 5)]) + "\"\n";
    config += "author \"Bench Works\"\ndescription \"A generated asset for measuring validation.\"\n";
    // Extra tags follow the kind; plain scenery gets none.
    if (asset.kind == "scenery-trackside") config += "type \"trackside\"\ntrackside 3.5\n";
    if (asset.kind == "track") config += "width 4.5\n";
    if (asset.kind == "bridge") config += "height 6\n";
    config += "mesh-table\n{\n  default\n  {\n    mesh \"" + bodyMesh + "\"\n    auto-create 1\n  }\n";
    // "a.detail" is the point written into the body mesh, and "default" is the body's entry in
    // this table.
    if (detail) config += "  detail\n  {\n    mesh \"detail.im\"\n    auto-create 1\n    att \"a.detail\"\n    att-parent \"default\"\n  }\n";
    config += "}\n";
    config += "thumbnails\n{\n  0\n  {\n    image \"thumb.jpg\"\n    width 240\n    height 180\n  }\n}\n";
    WriteText(folder / "config.txt", config);
    // The size matches the width and height given for the thumbnail in the config.
    const std::vector<uint8_t> thumb = JpegBytes(240, 180, Paint(240, 180, r.Next()));
    WriteBytes(folder / "thumb.jpg", thumb.data(), thumb.size());
    return asset;
}

} // namespace

// Numbering starts at 1, and a count of zero or less yields an empty list. The totals are copied
// out only at the end, so an exception leaves the caller's facts untouched; a null pointer skips
// the copy.
std::vector<GeneratedAsset> GenerateLibrary(const std::string& root, const LibraryOptions& options, LibraryFacts* facts) {
    LibraryFacts sum;
    std::vector<GeneratedAsset> assets;
    // A negative count cast to size_t would ask for an enormous reservation, so it is treated as
    // zero.
    assets.reserve(static_cast<size_t>(options.assets > 0 ? options.assets : 0));
    for (int n = 1; n <= options.assets; ++n) assets.push_back(MakeAsset(root, n, options.seed, sum));
    if (facts) *facts = sum;
    return assets;
}

// One line per asset in the order given, such as "validate <kuid:523:1>"; an empty list gives
// empty text.
std::string ValidateBatch(const std::vector<GeneratedAsset>& assets) {
    std::string text;
    for (const GeneratedAsset& a : assets) text += "validate " + a.kuid + "\n";
    return text;
}

} // namespace KorvalBench
