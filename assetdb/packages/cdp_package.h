#pragma once
// A CDP package being built: the package soup with a KUID index of its entries, so that
// adding an entry costs the same however many the package holds. The tables are remade once,
// when the soup is next asked for (saving asks for it), and never after every addition.
#include <cstdint>
#include <unordered_map>

#include "assetdb/packages/package_kuid_set.h"
#include "core/kuid/kuid.h"
#include "core/kuid/kuid_hash.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/string.h"

class CdpPackage {
public:
    // An empty package: saved as it is, it is an empty soup.
    CdpPackage() = default;
    // A package over an existing soup (its entries indexed once).
    explicit CdpPackage(ACSChunkRef soup);

    // The soup, its tables remade first when an entry was added since.
    const ACSChunkRef& Soup();
    // The position of the entry with that KUID, or -1.
    int32_t Find(const KUID& kuid) const;
    int32_t Count() const;

    // Appends the entry under the KUID's tag form; the caller has checked the KUID.
    void Append(const KUID& kuid, ACSChunkRef entry);

private:
    ACSChunkRef soup_;
    ACSChunkRef assets_;
    std::unordered_map<KUID, int32_t, KuidHash> index_;
    bool tablesStale_ = false;
};

// Adds the entry: "Unable to add content as it doesnt not contain a valid KUID" when its
// "kuid" is null or absent, "Unable to add content as an item with KUID <tag> is already
// present" when the package has it; else the empty text.
void AddAssetToPackage(Vex::String& error, CdpPackage& package, const ACSChunkRef& entry);

// Saves the soup by the path's extension, as a whole-file write; "Unable to write archive
// file. Needs to be .cdp file extension" on failure, else the empty text.
Vex::String SavePackage(CdpPackage& package, const char* path);
