/*
 * Derives a package's tables from its entries and finds entries by KUID or position. The rebuild
 * walks the entries once and hands each to two collectors, which add to sets shared by the whole
 * walk; it then takes away what the package itself provides and writes the tables back. The sets
 * drop duplicates and keep the order of first addition, so the tables follow the order of the
 * entries.
 */
#include "assetdb/packages/package_tables.h"

#include "core/soup/kuid_collection.h"
#include "vex/base/ascii.h"

const KUID kDefaultEngineInterior(-10, 172, 127);

namespace {

struct Names {
    Vex::PString assets{"assets"};
    Vex::PString kuid{"kuid"};
    Vex::PString kuidTable{"kuid-table"};
    Vex::PString obsoleteTable{"obsolete-table"};
    Vex::PString contentsTable{"contents-table"};
    Vex::PString obsoletesKuid{"obsoletes-kuid"};
    Vex::PString kind{"kind"};
    Vex::PString engine{"engine"};
    Vex::PString interior{"interior"};
    Vex::PString packageVersion{"package-version"};
};

// A function-local static, so the tags are built on the first call and not during static
// initialisation.
const Names& N() {
    static const Names names;
    return names;
}

// The tags whose KUID value an asset needs besides the ones its tree mentions.
const Vex::PString* RequiredTags() {
    // The null string at the end stops the loop in CollectRequiredKuids; new tags go before it.
    static const Vex::PString tags[] = {
        Vex::PString("alias"),    Vex::PString("bridgetrack"), Vex::PString("bogey"),
        Vex::PString("preview-mesh-kuid"), Vex::PString("map-kuid"), Vex::PString("product-category"),
        Vex::PString("bogey-1"),  Vex::PString("bogey-1-r"),   Vex::PString("interior"),
        Vex::PString("enginespec"), Vex::PString("enginesound"), Vex::PString()};
    return tags;
}

void AddList(PackageKuidSet& set, const KUIDList& list) {
    for (const KUID& k : list) set.Add(k);
}

} // namespace

void CollectRequiredKuids(const KUID& kuid, const ACSChunkRef& config, PackageKuidSet& set) {
    const Names& n = N();
    // Gathered apart from the caller's set, because the removals below may strike only what this
    // config asked for, not what earlier entries required.
    PackageKuidSet work;
    {
        KUIDList mentioned;
        CollectSoupKUIDs(config, mentioned);
        ReadKUIDListSoup(config.GetContainer(n.kuidTable), mentioned);
        AddList(work, mentioned);
    }
    // A missing tag reads as the null KUID, which Add refuses, so it needs no test here.
    for (const Vex::PString* tag = RequiredTags(); !tag->IsNull(); ++tag) work.Add(config.GetKUID(*tag, KUID::Null));
    // A missing "engine" reads as -1 and does not count as an engine. An "interior" that is
    // present has already been added by the loop above.
    if (Vex::AsciiEqualsNoCase(config.GetString(n.kind), "traincar") && config.GetInt(n.engine, -1) == 1 &&
        config.GetKUID(n.interior, KUID::Null).IsNull())
        work.Add(kDefaultEngineInterior);

    KUIDList excluded;
    ReadKUIDListSoup(config.GetContainer(n.obsoleteTable), excluded);
    // Removal comes after all the additions, so an obsolete KUID stays out whichever source named
    // it, the default interior included.
    for (const KUID& k : excluded) work.Remove(k);
    work.Remove(kuid);

    for (const KUID& k : work.Items()) set.Add(k);
}

void CollectObsoleteKuids(const KUID& kuid, const ACSChunkRef& config, PackageKuidSet& set) {
    const Names& n = N();
    KUIDList obsolete;
    ReadKUIDListSoup(config.GetContainer(n.obsoleteTable), obsolete);
    AddList(set, obsolete);
    set.Add(config.GetKUID(n.obsoletesKuid, KUID::Null));
    set.Remove(kuid);
}

void RebuildPackageTables(ACSChunkRef& package) {
    const Names& n = N();
    const ACSChunkRef assets = package.GetContainer(n.assets);
    KUIDList contents;
    PackageKuidSet required, obsolete;
    const uint32_t count = assets.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ACSChunkRef entry = assets.GetContainerAt(i);
        const KUID kuid = entry.GetKUID(n.kuid, KUID::Null);
        contents.PushBack(kuid);
        CollectRequiredKuids(kuid, entry, required);
        CollectObsoleteKuids(kuid, entry, obsolete);
    }
    // Only after the walk is it known what the package provides, since an entry may require a
    // later one: if 1:1 requires 1:2 and 1:2 follows, neither is listed.
    for (const KUID& k : contents) required.Remove(k);

    KUIDList requiredList, obsoleteList;
    required.AppendTo(requiredList);
    obsolete.AppendTo(obsoleteList);
    // Each table is set anew, which also moves it behind everything else.
    ACSChunkRef table;
    MakeKUIDListSoup(table, contents);
    package.SetChild(n.contentsTable, table);
    table.Reset();
    MakeKUIDListSoup(table, requiredList);
    package.SetChild(n.kuidTable, table);
    table.Reset();
    MakeKUIDListSoup(table, obsoleteList);
    package.SetChild(n.obsoleteTable, table);
    package.SetString(n.kind, "archive");
    package.SetInt(n.packageVersion, 1);
}

int32_t FindPackageAsset(const ACSChunkRef& package, const KUID& kuid) {
    // An entry without "kuid" also reads as null below, so a null KUID would match it.
    if (kuid.IsNull()) return -1;
    const ACSChunkRef assets = package.GetContainer(N().assets);
    const uint32_t count = assets.GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (assets.GetContainerAt(i).GetKUID(N().kuid, KUID::Null) == kuid) return static_cast<int32_t>(i);
    return -1;
}

int32_t GetPackageAssetCount(const ACSChunkRef& package) {
    return static_cast<int32_t>(package.GetContainer(N().assets).GetChildCount());
}

ACSChunkRef GetPackageAsset(const ACSChunkRef& package, int32_t index) {
    // Tested before the cast, which would turn -1 into 4294967295. The -1 of FindPackageAsset can
    // thus be passed in and gives an empty handle.
    if (index < 0) return ACSChunkRef();
    return package.GetContainer(N().assets).GetContainerAt(static_cast<uint32_t>(index));
}

ACSRawDataRef GetPackageChunk(const ACSChunkRef& soup, const Vex::PString& name) {
    return soup.GetChildData(name);
}
