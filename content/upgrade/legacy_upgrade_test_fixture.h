#pragma once
// Test helper for the legacy config upgrade: a small kind schema, a content root with one
// loose asset folder ("local/asset") made current, indexed meshes with named points written
// into it, and trees compared as one-line pictures.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/schema/schema_test_fixture.h"
#include "core/files/file_helpers.h"
#include "core/soup/test_soup_dump.h"
#include "vex/testing/qofr_fixture.h"
#include "vex/testing/temp_folder.h"

namespace KexLib::Testing {

// "light" and "asset-author" are tags of a top-level kind; "helper-only" belongs to an entry
// that is not top-level, so it is no schema tag.
inline const char* const kUpgradeSchema =
    "scenery { top-level 1; subpossibilities { light { kind \"value\" }; asset-author { kind \"value\" } } }"
    "helper { top-level 0; subpossibilities { helper-only { kind \"value\" } } }";

class LegacyUpgradeTest : public SchemaTest {
protected:
    void SetUp() override {
        StartWithSchema(kUpgradeSchema);
        SetDataPath(root_.Path().c_str());
        std::filesystem::create_directories(AssetFolder());
        Manager().SetAssetResourceDatabase(AssetFolder().c_str(), "");
    }
    void TearDown() override {
        Manager().SetAssetResourceDatabase("", "");
        SetDataPath("");
        SchemaTest::TearDown();
    }

    std::string Root() const { return root_.Path(); }
    std::string AssetFolder() const { return Root() + "/local/asset"; }

    // An indexed mesh of one triangle with the named points, at a path inside the asset ("/").
    void PutMesh(const std::string& relative, const std::vector<std::string>& points) {
        PutMeshAt(AssetFolder() + "/" + relative, points);
    }
    static void PutMeshAt(const std::string& path, const std::vector<std::string>& points) {
        using namespace Vex::testing;
        QofrFixture w;
        w.BeginContainer("IDXM");
        WriteInfo(w, 103, 1);
        WriteChunk(w, MatlFixture{}, GeomFixture::Triangle());
        if (!points.empty()) {
            w.Begin("ATCH", 100).U32(static_cast<uint32_t>(points.size()));
            for (const std::string& p : points) w.Str(p).Identity3x3().Vec3(0, 0, 0);
            w.End();
        }
        const std::vector<uint8_t> bytes = w.Finish();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string Dump(const ACSChunkRef& tree) { return DumpSoup(tree); }

    Vex::Testing::TempFolder root_;
};

} // namespace KexLib::Testing
