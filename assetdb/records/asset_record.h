#pragma once
// QDBAssetRecord: what the asset index knows of one asset, keyed by its KUID: where its files
// lie (a loose folder under "local", an editing folder under "editing", or a folder inside a
// named root such as a built-in archive), what it is (kind tags, names, lists), its flag bits
// and two time stamps. Records are read under the shared database lock and changed under the
// exclusive one; nothing here locks. The cached dependency states may be computed by readers
// under the shared lock, so the flag words and the generation are atomics.
#include <cstdint>

#include "assetdb/records/copyable_atomic.h"
#include "core/kuid/kuid.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// locationFlags
constexpr uint8_t kLocFavourite = 0x01;
constexpr uint8_t kLocLocallyEnabled = 0x02;
constexpr uint8_t kLocKept = 0x04;
constexpr uint8_t kLocFromRepaintTool = 0x08;
constexpr uint8_t kLocInArchive = 0x10;          // valid only while kLocInArchiveKnown is set
constexpr uint8_t kLocInArchiveKnown = 0x20;
constexpr uint8_t kLocDownloadStation = 0x40;
constexpr uint8_t kLocArchiveRoot = 0x80;

// statusFlags
constexpr uint8_t kStatusBuiltIn = 0x01;
constexpr uint8_t kStatusMissingDeps = 0x02;     // valid only while kStatusMissingKnown is set
constexpr uint8_t kStatusMissingKnown = 0x04;
constexpr uint8_t kStatusFaulty = 0x08;
constexpr uint8_t kStatusWarnings = 0x10;
constexpr uint8_t kStatusFaultyDeps = 0x20;      // valid only while kStatusFaultyKnown is set
constexpr uint8_t kStatusFaultyKnown = 0x40;
constexpr uint8_t kStatusReplaced = 0x80;        // valid only at replacedGeneration

// privilegeFlags
constexpr uint8_t kPrivRequiresOthers = 0x01;
constexpr uint8_t kPrivRequiredByOthers = 0x02;
constexpr uint8_t kPrivPermitCommit = 0x04;
constexpr uint8_t kPrivPermitEdit = 0x08;
constexpr uint8_t kPrivListing = 0x10;

// Sizes above this are stored as this; a stored size is never negative once measured.
constexpr int32_t kMaxStoredSize = 0x7FFFFFFF;

class QDBAssetRecord {
public:
    KUID kuid;
    Vex::String kindTags;
    Vex::String regionList;
    Vex::String eraList;
    int32_t sizeOnDisk = -1;
    uint32_t folderSignature = 0;
    float build = 0.0f;
    Vex::String editingPath;
    Vex::String archivePath;
    Vex::PString archiveName;
    Vex::String localPath;
    KUID mapKuid;
    CopyableAtomic<uint8_t> locationFlags{kLocLocallyEnabled | kLocInArchiveKnown};
    CopyableAtomic<uint8_t> statusFlags{0};
    CopyableAtomic<uint32_t> replacedGeneration{0};
    CopyableAtomic<uint8_t> privilegeFlags{kPrivPermitCommit | kPrivPermitEdit | kPrivListing};
    uint8_t hasScripts = 0;
    uint8_t rating = 255;
    uint64_t installedTime = 0;
    uint64_t modifiedTime = 0;
    Vex::String reservedText;
    Vex::String keywords;
    Vex::String name;
    Vex::String altName;
    Vex::String searchText;   // derived, never stored

    QDBAssetRecord() = default;
    QDBAssetRecord(const QDBAssetRecord&) = default;
    QDBAssetRecord& operator=(const QDBAssetRecord&) = default;

    // altName when non-empty, else name.
    const Vex::String& DisplayName() const { return altName.empty() ? name : altName; }

    bool HasArchiveLocation() const { return !archiveName.IsNull() || !archivePath.empty(); }
    // Any of an archive location, an editing folder or a local folder.
    bool HasAnyLocation() const {
        return HasArchiveLocation() || !editingPath.empty() || !localPath.empty();
    }

    // A null root and the content root joined with the relative folder; an empty path when
    // the record has none.
    void GetLocalFolder(Vex::PString& root, Vex::String& path) const;
    void GetEditingFolder(Vex::PString& root, Vex::String& path) const;
    void GetArchiveLocation(Vex::PString& root, Vex::String& path) const;

    // An absolute folder inside the content root becomes the relative folder (no trailing
    // separator) and the folder signature is reset; anything else changes nothing.
    // SetEditingFolder also stamps installedTime when it is still 0.
    void SetLocalFolder(const char* absolutePath);
    void SetEditingFolder(const char* absolutePath);
    void ClearLocalFolder();
    void ClearEditingFolder();
    void ClearArchiveLocation();
    // "local\x\y" becomes the archive location ("local", "x\y") when there is none yet.
    void MoveLocalPathToArchiveForm();

    // Bytes of the asset's files: under the local folder when there is one, else 0 for a
    // built-in asset, else -1 without an archive path, else under the archive location.
    // Summed in 64 bits; a larger total gives kMaxStoredSize.
    int32_t MeasureSize() const;
    // True as soon as a ".gs" or ".gse" file is found in the tree (a null root: an absolute
    // folder). Links are not followed.
    static bool FolderHasScripts(const Vex::PString& root, const char* folder);

    // keywords, then the words of the display name not yet held, then the class words of
    // the kind tags ("interactive", "locomotive", "tender", "rollingstock").
    void BuildSearchText();

    // The obsolete map sends the KUID nowhere or to itself.
    bool IsUpToDate() const;
    // Resolves the KUID through the replacement map and caches the answer in kStatusReplaced
    // for the index's current generation.
    bool IsReplaced();
    // The replaced bit when it was computed at the current generation; false otherwise.
    bool CachedReplaced(uint32_t generation) const;

    // Computed once and cached in statusFlags until a refresh drops them. The "known" bit is
    // set before the dependencies are walked, so a cycle of dependencies ends.
    bool HasMissingDependencies();
    bool HasFaultyDependencies();
    // Forgets both cached dependency states.
    void DropDependencyStates();

    // The rule a dependency is judged by: missing when it has no record, its record no
    // location, or missing dependencies of its own; faulty when its record is faulty and has
    // an archive or local folder, or has faulty dependencies. A KUID without a record is not
    // faulty.
    static bool DependencyIsMissing(const KUID& dependency);
    static bool DependencyIsFaulty(const KUID& dependency);

    // Merges a record met again by a scan or an install into the existing one; see the
    // source for the rules. On failure (other KUID, two different editing or local folders,
    // two archive paths in one root) the existing record is left as it was.
    static bool MergeInto(const QDBAssetRecord& incoming, QDBAssetRecord& existing, bool& locationChanged);

    // Drops what must not survive: the archive-root and built-in bits without an archive
    // path, permit-commit in the "base" root.
    void EnforceLocationInvariants();
};

// The record array's order: by display name, without regard to case.
bool RecordSortsBefore(const QDBAssetRecord& a, const QDBAssetRecord& b);

// The root name that always wins a merge and never permits commits.
const Vex::PString& BaseRootName();
