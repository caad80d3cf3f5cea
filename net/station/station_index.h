#pragma once
// What the download-station client needs of the asset database, which lives above the
// network code: the database lock, the records the asset lists touch, the change flag and
// two vocabulary helpers. The database registers its implementation when it opens and
// removes it when it closes; without one the client has no index to inform and its polling
// steps do nothing.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "vex/base/string.h"

class DownloadStationIndex {
public:
    virtual ~DownloadStationIndex() = default;

    // The database lock, exclusive: a try that does not wait and does not register as a
    // requester (false when not granted), or a wait.
    virtual bool TryLockExclusive() = 0;
    virtual void LockExclusive() = 0;
    virtual void Unlock() = 0;

    // Under the lock. What the asset-list rules read of a record; false when there is none.
    struct RecordView {
        bool hasAnyPath = false;     // an editing-folder, archive-relative or local-folder path
        uint64_t installedTime = 0;
    };
    virtual bool FindRecord(const KUID& kuid, RecordView& out) = 0;
    // Sets the record's listed-on-the-download-station bit; sets the installed time when
    // `installedTime` is given; sets kind and name and rebuilds the search text when they
    // are given.
    virtual void UpdateRecord(const KUID& kuid, const uint64_t* installedTime, const Vex::String* kind,
                              const Vex::String* name) = 0;
    // Adds a record known only from the download station: the listed bit, the null map KUID.
    virtual void AddRecord(const KUID& kuid, const Vex::String& kind, const Vex::String& name,
                           uint64_t installedTime) = 0;
    // Flags the index as changed with the bits, so it is written when the database closes.
    virtual void FlagChanged(uint32_t bits) = 0;

    // The category class text of a kind code (any kind), empty when none.
    virtual Vex::String CategoryClass(const Vex::String& code) = 0;
    // The name trimmed of blanks and enclosing quotes; empty becomes the untitled text.
    virtual Vex::String DisplayName(const Vex::String& name) = 0;
};

// The registered index, or null.
DownloadStationIndex* GetDownloadStationIndex();
void SetDownloadStationIndex(DownloadStationIndex* index);
