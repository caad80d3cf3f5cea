/*
 * Keeps the entries of a package soup findable by KUID and saves the package. AddAssetToPackage
 * reads the entry's KUID, asks the index whether it is taken and then appends; the append marks
 * the tables stale, and SavePackage has them remade by fetching the soup through Soup(). The index
 * holds child positions of the assets container, so they stay right as long as entries are added
 * at its end.
 */
#include "assetdb/packages/cdp_package.h"

#include "assetdb/packages/package_tables.h"
#include "core/soup/soup_file.h"

namespace {

const Vex::PString& AssetsName() {
    static const Vex::PString name("assets");
    return name;
}

const Vex::PString& KuidName() {
    static const Vex::PString name("kuid");
    return name;
}

} // namespace

CdpPackage::CdpPackage(ACSChunkRef soup) : soup_(std::move(soup)) {
    assets_ = soup_.GetContainer(AssetsName());
    const uint32_t count = assets_.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const KUID kuid = assets_.GetContainerAt(i).GetKUID(KuidName(), KUID::Null);
        // An entry without a KUID still takes up a position and is counted, but Find cannot reach
        // it.
        if (!kuid.IsNull()) index_.emplace(kuid, static_cast<int32_t>(i));   // the first one counts
    }
}

const ACSChunkRef& CdpPackage::Soup() {
    if (tablesStale_) {
        // "assets" is set again, then the tables: both end up behind anything else.
        soup_.SetChild(AssetsName(), assets_);
        RebuildPackageTables(soup_);
        tablesStale_ = false;
    }
    return soup_;
}

int32_t CdpPackage::Find(const KUID& kuid) const {
    auto it = index_.find(kuid);
    return it == index_.end() ? -1 : it->second;
}

int32_t CdpPackage::Count() const { return static_cast<int32_t>(assets_.GetChildCount()); }

void CdpPackage::Append(const KUID& kuid, ACSChunkRef entry) {
    if (!assets_) {
        assets_.MakeContainer();
        soup_.SetChild(AssetsName(), assets_);
    }
    // Taken before the insertion: with three entries present, the new one is at position 3.
    const int32_t position = Count();
    assets_.SetChild(kuid.ToTagText(), entry);
    index_.emplace(kuid, position);
    tablesStale_ = true;
}

void AddAssetToPackage(Vex::String& error, CdpPackage& package, const ACSChunkRef& entry) {
    error.clear();
    const KUID kuid = entry.GetKUID(KuidName(), KUID::Null);
    if (kuid.IsNull()) {
        error = "Unable to add content as it doesnt not contain a valid KUID";
        return;
    }
    if (package.Find(kuid) >= 0) {
        error = Vex::String::Format("Unable to add content as an item with KUID %s is already present",
                                    kuid.ToTagText().c_str());
        return;
    }
    package.Append(kuid, entry);
}

Vex::String SavePackage(CdpPackage& package, const char* path) {
    // A null path fails before Soup() is called, so stale tables stay stale.
    if (!path || !SaveSoupFile(package.Soup(), nullptr, path)) return "Unable to write archive file. Needs to be .cdp file extension";
    return Vex::String();
}
