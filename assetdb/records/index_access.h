#pragma once
// What records and the dependency and obsolete tables ask of the asset index that holds them:
// a record by KUID, the index's two KUID maps, its generation counter and its change note.
// The index installs its implementation when it is created and removes it when it goes away;
// with none installed there are no records, both maps are empty and changes go unnoted.
#include <cstdint>

class KUID;
class ObsoleteMap;
class QDBAssetRecord;

// Index change bits handed to NoteIndexChanged.
constexpr uint32_t kIndexChangedRecords = 0x01;
constexpr uint32_t kIndexChangedDependencyStates = 0x02;

class QDBIndexAccess {
public:
    virtual ~QDBIndexAccess() = default;

    // The record of that KUID, or null.
    virtual QDBAssetRecord* FindRecord(const KUID& kuid) = 0;
    // The map filled from every config's obsolete table.
    virtual ObsoleteMap& ObsoleteKuids() = 0;
    // The map of replacements kept in the index file.
    virtual ObsoleteMap& Replacements() = 0;
    // Raised whenever the maps or a record's folder signature change.
    virtual uint32_t Generation() = 0;
    // Adds 1 to the generation.
    virtual void RaiseGeneration() {}
    virtual void NoteIndexChanged(uint32_t bits) = 0;
};

// The installed index, or null.
QDBIndexAccess* GetIndexAccess();
void SetIndexAccess(QDBIndexAccess* access);
