#pragma once
// The process-wide cache through which every content root (a ".ja" archive or a folder) is
// opened: at most kSlots counted resource databases. A root released to a count of 0 stays
// cached until its slot is needed. Root names are lower-cased before they are interned, so
// "Local" and "local" share one slot.
//
// A root's name stays registered with the file layer from its first open until CloseAll,
// even when its database is evicted from the cache in between, because callers keep reaching
// files by the root name after they released it.
//
// The cache's lock is never held while another lock of the program is taken: the product
// build of an archive is recorded after it is released.
#include <cstdint>
#include <string_view>

#include "assetdb/archives/korval_resource_database.h"
#include "vex/base/pstring.h"

class ArchiveCache {
public:
    static constexpr int32_t kSlots = 256;

    // The counted database for the root name: the cached one with its count raised, else a
    // new one over "<folder>/<name>.ja" when that file exists, or over the folder
    // "<folder>/<name>" otherwise. Null when every slot is in use and none can be evicted.
    static KorvalResourceDatabase* Open(const Vex::PString& name, std::string_view folder);
    // Lowers the count of the slot holding the database; a database the cache does not hold
    // (or null) changes nothing.
    static void Release(KorvalResourceDatabase* database);
    // Deletes every cached database whose count is 0.
    static void Evict();
    // Deletes every cached database and removes every root name the cache registered. For the
    // close of the asset database; databases handed out before are gone afterwards.
    static void CloseAll();

    static int32_t SlotsInUse();
    // The count of the slot holding the database; -1 when the cache does not hold it.
    static int32_t GetReferenceCount(const KorvalResourceDatabase* database);
};

// What OpenResourceDatabase gives: the database (none for an empty name) and whether the open
// did what was asked.
struct OpenedResourceDatabase {
    KorvalResourceDatabase* database = nullptr;
    uint8_t ok = 0;
};

// An empty or null name gives no database and ok = 1; otherwise the root is opened through
// the cache inside the data path, ok telling whether a database came back.
void OpenResourceDatabase(const char* rootName, OpenedResourceDatabase& out);
void ReleaseResourceDatabase(KorvalResourceDatabase* database);

// A root opened through OpenResourceDatabase for as long as the guard lives, released at its
// end whatever happened in between.
class OpenedRoot {
public:
    explicit OpenedRoot(const Vex::PString& rootName) { OpenResourceDatabase(rootName.c_str(), opened_); }
    ~OpenedRoot() { ReleaseResourceDatabase(opened_.database); }
    OpenedRoot(const OpenedRoot&) = delete;
    OpenedRoot& operator=(const OpenedRoot&) = delete;
    // The open did what was asked (an empty name asks for no database and is ok).
    bool Ok() const { return opened_.ok != 0; }
    KorvalResourceDatabase* Database() const { return opened_.database; }

private:
    OpenedResourceDatabase opened_;
};
