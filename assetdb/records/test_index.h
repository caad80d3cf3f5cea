#pragma once
// A small asset index for tests: records by KUID, the two KUID maps, a generation and the
// change bits noted. Installed for the object's lifetime; the dependency table is emptied on
// both ends so tests do not see each other's nodes.
#include <map>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tables/obsolete_map.h"

class TestIndex : public QDBIndexAccess {
public:
    TestIndex() {
        GetDependencyTable().DeleteAll();
        SetIndexAccess(this);
    }
    ~TestIndex() override {
        SetIndexAccess(nullptr);
        GetDependencyTable().DeleteAll();
    }

    // A record with a local folder (so it counts as installed).
    QDBAssetRecord& Add(const KUID& kuid, const char* localPath = "local\\x") {
        QDBAssetRecord& r = records[kuid];
        r.kuid = kuid;
        r.localPath = localPath;
        return r;
    }

    QDBAssetRecord* FindRecord(const KUID& kuid) override {
        auto it = records.find(kuid);
        return it == records.end() ? nullptr : &it->second;
    }
    ObsoleteMap& ObsoleteKuids() override { return obsolete; }
    ObsoleteMap& Replacements() override { return replacements; }
    uint32_t Generation() override { return generation; }
    void RaiseGeneration() override { ++generation; }
    void NoteIndexChanged(uint32_t bits) override { noted |= bits; }

    std::map<KUID, QDBAssetRecord> records;
    ObsoleteMap obsolete;
    ObsoleteMap replacements;
    uint32_t generation = 1;
    uint32_t noted = 0;
};
