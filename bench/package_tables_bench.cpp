// Building a package of many assets: adding every entry and making the package tables once,
// beside the reference work that any package of those entries needs (the entries set into
// one container and the contents list made once), at 1,000 and 10,000 assets; and, for
// scale, remaking the tables after every addition.
#include <benchmark/benchmark.h>

#include <vector>

#include "assetdb/packages/cdp_package.h"
#include "assetdb/packages/package_tables.h"
#include "core/soup/db_tags.h"
#include "core/soup/kuid_collection.h"

namespace {

Vex::PString P(const char* text) { return Vex::PString(text); }

// Entry i requires entries i+1 and i+7 of the package and two assets outside it, and lists
// one obsolete KUID.
std::vector<ACSChunkRef> MakeEntries(int count) {
    std::vector<ACSChunkRef> out;
    const char bytes[] = "small payload of a file";
    for (int i = 0; i < count; ++i) {
        ACSChunkRef entry, table, obsolete, files;
        entry.SetKUID(P("kuid"), KUID(1000, i, 0));
        entry.SetString(P("kind"), "scenery");
        entry.SetString(P("username"), "Generated asset");
        KUIDList required, gone;
        required.PushBack(KUID(1000, i + 1, 0));
        required.PushBack(KUID(1000, i + 7, 0));
        required.PushBack(KUID(2000, i % 97, 0));
        required.PushBack(KUID(2001, i % 13, 0));
        gone.PushBack(KUID(3000, i, 0));
        MakeKUIDListSoup(table, required);
        MakeKUIDListSoup(obsolete, gone);
        entry.SetChild(P("kuid-table"), table);
        entry.SetChild(P("obsolete-table"), obsolete);
        entry.SetString(P("compression"), "LZSS");
        ACSChunkRef file = CreateTagChunk(kChunkRaw, MakeRawDataCopy(sizeof bytes, bytes));
        files.SetChild(P("mesh.im"), file);
        entry.SetChild(P("files"), files);
        out.push_back(entry);
    }
    return out;
}

const std::vector<ACSChunkRef>& Entries(int count) {
    static const std::vector<ACSChunkRef> small = MakeEntries(1000), large = MakeEntries(10000);
    return count == 1000 ? small : large;
}

void BM_PackageBuild(benchmark::State& state) {
    const std::vector<ACSChunkRef>& entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CdpPackage package;
        Vex::String error;
        for (const ACSChunkRef& entry : entries) AddAssetToPackage(error, package, entry);
        benchmark::DoNotOptimize(package.Soup().GetChildCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackageBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PackageReference(benchmark::State& state) {
    const std::vector<ACSChunkRef>& entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ACSChunkRef soup, assets, contents;
        KUIDList list;
        for (const ACSChunkRef& entry : entries) {
            const KUID kuid = entry.GetKUID(P("kuid"), KUID::Null);
            ACSChunkRef child = entry;
            assets.SetChild(kuid.ToTagText(), child);
            list.PushBack(kuid);
        }
        soup.SetChild(P("assets"), assets);
        MakeKUIDListSoup(contents, list);
        soup.SetChild(P("contents-table"), contents);
        benchmark::DoNotOptimize(soup.GetChildCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackageReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The tables remade after every addition: quadratic, shown at 1,000 only.
void BM_PackageRebuildEveryAdd(benchmark::State& state) {
    const std::vector<ACSChunkRef>& entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ACSChunkRef soup, assets;
        for (const ACSChunkRef& entry : entries) {
            ACSChunkRef child = entry;
            assets.SetChild(entry.GetKUID(P("kuid"), KUID::Null).ToTagText(), child);
            soup.SetChild(P("assets"), assets);
            RebuildPackageTables(soup);
        }
        benchmark::DoNotOptimize(soup.GetChildCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackageRebuildEveryAdd)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
