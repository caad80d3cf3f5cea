/*
 * Keeps an asset record's locations, flags and derived values in step with each other. Loose and
 * editing folders are stored relative to the content root and joined to it again on the way out,
 * while an archive path stays relative to its named root. Size and script checks share one folder
 * walk. The two dependency questions answer from bits cached in statusFlags and run a common graph
 * walk only when the "known" bit is clear, so whoever changes locations, faults or dependencies
 * must have the affected states dropped. MergeInto joins two records of one KUID.
 */
#include "assetdb/records/asset_record.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "assetdb/qdb_lock.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tables/obsolete_map.h"
#include "assetdb/vocabulary/list_text.h"
#include "core/files/file_helpers.h"
#include "core/text/text_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/base/time.h"

namespace {

// The folder relative to the content root, without trailing separators; empty when the
// path is empty or lies outside the content root.
Vex::String RelativeToContentRoot(const char* absolutePath) {
    if (!absolutePath || !*absolutePath) return Vex::String();
    Vex::FilePath path(absolutePath);
    if (!path.IsValid() || !path.MakeRelativeTo(GetDataPath())) return Vex::String();
    // Trailing separators are cut because MergeFolder compares folder texts as they stand:
    // "local\x\" and "local\x" would count as two different folders and fail the merge.
    Vex::String relative(path.Text());
    while (!relative.empty() && Vex::FilePath::IsSeparator(relative.back())) relative.pop_back();
    return relative;
}

Vex::String JoinContentRoot(const Vex::String& relative) {
    // Empty stays empty; joining it would hand out the content root itself as the folder of a
    // record that has none.
    if (relative.empty()) return Vex::String();
    Vex::FilePath path(GetDataPath());
    path.AddPath(relative);
    return Vex::String(path.Text());
}

// Walks the folder tree below root + folder, never following links. The visitor gets each
// file entry and returns false to stop the walk; Walk then returns false.
template <typename Visit>
bool WalkFiles(const Vex::PString& root, const std::string& folder, Visit& visit, int depth = 0) {
    // A branch deeper than this is skipped, not reported: true lets the walk go on with the
    // remaining siblings, whereas false would end it everywhere.
    if (depth > 256) return true;
    std::vector<Vex::FindEntry> entries;
    Vex::FilePath pattern(folder);
    pattern.AddPath("*");
    if (!pattern.IsValid()) return true;
    const bool listed = root.IsNull() ? Vex::FileOps::Find(pattern.View(), entries)
                                      : Vex::FileOps::Find(root.View(), pattern.View(), entries);
    // A folder that cannot be listed counts as empty, so MeasureTree gives 0 for it, not the -1
    // that stands for no location.
    if (!listed) return true;
    for (const Vex::FindEntry& e : entries) {
        if (IsDotEntry(e.name.c_str())) continue;
        // Only links to folders are skipped, since they could lead out of the tree or back into
        // it. A link to a file still reaches the visitor.
        if (e.isLink && e.isFolder) continue;
        if (e.isFolder) {
            Vex::FilePath sub(folder);
            sub.AddPath(e.name);
            if (sub.IsValid() && !WalkFiles(root, sub.Text(), visit, depth + 1)) return false;
        } else if (!visit(e)) {
            return false;
        }
    }
    return true;
}

int32_t StoredSize(uint64_t total) {
    // The comparison is made in 64 bits before the cast. A total of 3000000000 is above 2147483647
    // and is stored as 2147483647 instead of turning negative.
    return total > static_cast<uint64_t>(kMaxStoredSize) ? kMaxStoredSize : static_cast<int32_t>(total);
}

int32_t MeasureTree(const Vex::PString& root, const std::string& folder) {
    uint64_t total = 0;
    auto add = [&](const Vex::FindEntry& e) {
        total += e.size;
        return true;
    };
    WalkFiles(root, folder, add);
    return StoredSize(total);
}

// Called for each record the walk closes, even when the answer is no, because its "known" bit has
// changed as well.
void NoteDependencyStates() {
    if (QDBIndexAccess* index = GetIndexAccess()) index->NoteIndexChanged(kIndexChangedDependencyStates);
}

QDBAssetRecord* FindRecord(const KUID& kuid) {
    QDBIndexAccess* index = GetIndexAccess();
    return index ? index->FindRecord(kuid) : nullptr;
}

// The two cached dependency states: the bit that holds the answer, the bit that says it is
// known, and how one dependency is judged before its own dependencies are looked at.
enum class Verdict { kPass, kHit, kDescend };

struct DependencyState {
    uint8_t flag;
    uint8_t known;
    Verdict (*judge)(const QDBAssetRecord* dependency);
};

Verdict JudgeMissing(const QDBAssetRecord* d) {
    if (!d || !d->HasAnyLocation()) return Verdict::kHit;
    return Verdict::kDescend;
}

// A KUID without a record passes here but is a hit in JudgeMissing. A faulty record that has only
// an editing folder, or just an archive name, is no hit itself, yet its own dependencies are still
// looked at.
Verdict JudgeFaulty(const QDBAssetRecord* d) {
    if (!d) return Verdict::kPass;
    if (d->statusFlags.Test(kStatusFaulty) && (!d->archivePath.empty() || !d->localPath.empty())) return Verdict::kHit;
    return Verdict::kDescend;
}

constexpr DependencyState kMissingState{kStatusMissingDeps, kStatusMissingKnown, &JudgeMissing};
constexpr DependencyState kFaultyState{kStatusFaultyDeps, kStatusFaultyKnown, &JudgeFaulty};

// Computes one cached state of the record: the state is set when a dependency (resolved
// through the replacement map) is hit by the judge or has the state itself. A record is
// marked known before its dependencies are walked, so a cycle ends at a record already on
// the way, which counts as not having the state. This is the depth-first walk of the
// recursive definition, run on an explicit stack so that long dependency chains cannot
// exhaust the thread's stack; every record met on the way keeps its own answer.
bool ComputeDependencyState(QDBAssetRecord& start, const DependencyState& state) {
    struct Frame {
        QDBAssetRecord* record;
        const QDBDependencyTable::NodeSet* set;
        QDBDependencyTable::NodeSet::const_iterator it;
    };
    QDBLock lock(false);
    QDBDependencyTable& table = GetDependencyTable();
    std::vector<Frame> stack;
    auto open = [&](QDBAssetRecord* record) {
        record->statusFlags.Clear(state.flag);
        record->statusFlags.Set(state.known);
        Frame frame{record, nullptr, {}};
        // Without a location or a table entry the set stays null, so the loop below finds nothing
        // and the record closes as not having the state.
        if (record->HasAnyLocation()) {
            if (const QDBDependencyTable::DependencyInfo* node = table.FindDependencyInfo(record->kuid)) {
                frame.set = &node->requiresSet;
                frame.it = frame.set->begin();
            }
        }
        stack.push_back(frame);
    };
    // These two carry a closed record's answer to the frame below it. Say A requires B and B
    // requires C, which has no record, under kMissingState: A opens, B opens above it, C is a hit
    // and B closes with true. A then sees childResult and closes with true without looking at its
    // other dependencies.
    bool childClosed = false;
    bool childResult = false;
    auto close = [&](bool result) {
        if (result) stack.back().record->statusFlags.Set(state.flag);
        NoteDependencyStates();
        stack.pop_back();
        childClosed = true;
        childResult = result;
    };

    open(&start);
    while (!stack.empty()) {
        // Fetched anew on each pass: open may reallocate the stack and close pops it, so this
        // reference must not be used after either call.
        Frame& frame = stack.back();
        if (childClosed) {
            childClosed = false;
            if (childResult) {
                close(true);
                continue;
            }
            // The iterator was left on the dependency that was descended into. Its answer was no,
            // so the search resumes at the next one.
            ++frame.it;
        }
        QDBAssetRecord* descend = nullptr;
        bool hit = false;
        for (; frame.set && frame.it != frame.set->end(); ++frame.it) {
            QDBAssetRecord* dependency = FindRecord(ResolveReplacementKuid((*frame.it)->kuid));
            const Verdict verdict = state.judge(dependency);
            if (verdict == Verdict::kPass) continue;
            if (verdict == Verdict::kHit) {
                hit = true;
                break;
            }
            // Only kDescend gets this far, and both judges return it for non-null records only, so
            // the pointer can be used without a check. A record already on the stack is known too
            // and is therefore not opened twice.
            if (!dependency->statusFlags.Test(state.known)) {
                descend = dependency;
                break;
            }
            if (dependency->statusFlags.Test(state.flag)) {
                hit = true;
                break;
            }
        }
        if (descend) {
            open(descend);
        } else {
            close(hit);
        }
    }
    return start.statusFlags.Test(state.flag);
}

// Two folder texts merge when they are equal or one is empty.
bool MergeFolder(const Vex::String& incoming, Vex::String& merged) {
    if (incoming == merged || incoming.empty()) return true;
    if (merged.empty()) {
        merged = incoming;
        return true;
    }
    return false;
}

} // namespace

const Vex::PString& BaseRootName() {
    static const Vex::PString kBase("base");
    return kBase;
}

void QDBAssetRecord::GetLocalFolder(Vex::PString& root, Vex::String& path) const {
    root = Vex::PString();
    path = JoinContentRoot(localPath);
}

void QDBAssetRecord::GetEditingFolder(Vex::PString& root, Vex::String& path) const {
    root = Vex::PString();
    path = JoinContentRoot(editingPath);
}

void QDBAssetRecord::GetArchiveLocation(Vex::PString& root, Vex::String& path) const {
    root = archiveName;
    path = archivePath;
}

void QDBAssetRecord::SetLocalFolder(const char* absolutePath) {
    Vex::String relative = RelativeToContentRoot(absolutePath);
    if (relative.empty()) return;
    localPath = std::move(relative);
    folderSignature = 0;
}

void QDBAssetRecord::SetEditingFolder(const char* absolutePath) {
    Vex::String relative = RelativeToContentRoot(absolutePath);
    if (relative.empty()) return;
    editingPath = std::move(relative);
    folderSignature = 0;
    if (installedTime == 0) installedTime = Vex::Time::TimeStamp();
}

void QDBAssetRecord::ClearLocalFolder() {
    localPath.clear();
    folderSignature = 0;
}

void QDBAssetRecord::ClearEditingFolder() { editingPath.clear(); }

void QDBAssetRecord::ClearArchiveLocation() {
    archiveName = Vex::PString();
    archivePath.clear();
    // The signature is kept while a local folder remains and reset only when that is gone too.
    if (localPath.empty()) folderSignature = 0;
    statusFlags.Clear(kStatusBuiltIn);
    locationFlags.Clear(kLocArchiveRoot);
}

void QDBAssetRecord::MoveLocalPathToArchiveForm() {
    // The six characters of "local\" are cut off by count and not compared, so localPath must
    // begin with them. Seven is the shortest length that leaves a name: "local\a" gives "a".
    if (!archivePath.empty() || localPath.size() < 7) return;
    archivePath = localPath.substr(6);
    archiveName = Vex::PString("local");
    localPath.clear();
}

int32_t QDBAssetRecord::MeasureSize() const {
    // The local folder is joined to an absolute path and walked with a null root; the archive path
    // below is walked inside its named root.
    if (!localPath.empty()) return MeasureTree(Vex::PString(), JoinContentRoot(localPath));
    if (statusFlags.Test(kStatusBuiltIn)) return 0;
    if (archivePath.empty()) return -1;
    return MeasureTree(archiveName, archivePath);
}

bool QDBAssetRecord::FolderHasScripts(const Vex::PString& root, const char* folder) {
    if (!folder) return false;
    bool found = false;
    auto look = [&](const Vex::FindEntry& e) {
        found = PathHasExtension("gs", e.name.c_str()) || PathHasExtension("gse", e.name.c_str());
        // Returning false ends the whole walk at the first script. WalkFiles' own result is not
        // needed, as found already holds the answer.
        return !found;
    };
    WalkFiles(root, folder, look);
    return found;
}

void QDBAssetRecord::BuildSearchText() {
    AppendMissingElements(keywords, &searchText, NormaliseListText(DisplayName()));
    static constexpr std::string_view kClassWords[][2] = {
        {"ACTV", "interactive"}, {"LOCO", "locomotive"}, {"TEND", "tender"}, {"ROLL", "rollingstock"}};
    for (const auto& pair : kClassWords) {
        if (!MatchListExpression(pair[0], kindTags)) continue;
        // A copy, because searchText is both the list to compare with and the text being extended.
        const Vex::String held = searchText;
        AppendMissingElements(held, &searchText, pair[1]);
    }
}

bool QDBAssetRecord::IsUpToDate() const {
    QDBIndexAccess* index = GetIndexAccess();
    if (!index) return true;
    const KUID final = index->ObsoleteKuids().Lookup(kuid);
    return final.IsNull() || final == kuid;
}

bool QDBAssetRecord::IsReplaced() {
    const bool replaced = ResolveReplacementKuid(kuid) != kuid;
    statusFlags.Assign(kStatusReplaced, replaced);
    QDBIndexAccess* index = GetIndexAccess();
    // Ties the bit to the index state it was computed from. A bit set at generation 7 is ignored
    // by CachedReplaced at generation 8 until IsReplaced runs again.
    replacedGeneration = index ? index->Generation() : 0;
    return replaced;
}

bool QDBAssetRecord::CachedReplaced(uint32_t generation) const {
    return replacedGeneration.Load() == generation && statusFlags.Test(kStatusReplaced);
}

bool QDBAssetRecord::HasMissingDependencies() {
    if (statusFlags.Test(kStatusMissingKnown)) return statusFlags.Test(kStatusMissingDeps);
    return ComputeDependencyState(*this, kMissingState);
}

bool QDBAssetRecord::HasFaultyDependencies() {
    if (statusFlags.Test(kStatusFaultyKnown)) return statusFlags.Test(kStatusFaultyDeps);
    return ComputeDependencyState(*this, kFaultyState);
}

// Clears this record's answers only. Records that depend on it keep theirs, which may rest on the
// old answer, until they are dropped as well.
void QDBAssetRecord::DropDependencyStates() {
    statusFlags.Clear(kStatusMissingDeps | kStatusMissingKnown | kStatusFaultyDeps | kStatusFaultyKnown);
}

bool QDBAssetRecord::DependencyIsMissing(const KUID& dependency) {
    QDBLock lock(false);
    QDBAssetRecord* record = FindRecord(dependency);
    return !record || !record->HasAnyLocation() || record->HasMissingDependencies();
}

bool QDBAssetRecord::DependencyIsFaulty(const KUID& dependency) {
    QDBLock lock(false);
    QDBAssetRecord* record = FindRecord(dependency);
    if (!record) return false;
    if (record->statusFlags.Test(kStatusFaulty) && (!record->archivePath.empty() || !record->localPath.empty())) {
        return true;
    }
    return record->HasFaultyDependencies();
}

bool QDBAssetRecord::MergeInto(const QDBAssetRecord& incoming, QDBAssetRecord& existing, bool& locationChanged) {
    locationChanged = false;
    if (incoming.kuid != existing.kuid) return false;
    // All changes go into a copy, so any early return leaves the existing record untouched. Fields
    // not merged below, such as names and ratings, keep the existing values.
    QDBAssetRecord merged(existing);
    if (!MergeFolder(incoming.editingPath, merged.editingPath)) return false;
    if (!MergeFolder(incoming.localPath, merged.localPath)) return false;

    if (incoming.HasArchiveLocation()) {
        if (!merged.HasArchiveLocation()) {
            merged.archiveName = incoming.archiveName;
            merged.archivePath = incoming.archivePath;
        } else if (incoming.archiveName == merged.archiveName) {
            if (incoming.archivePath != merged.archivePath) return false;
        } else {
            // "base" wins; between two other roots the name that sorts first (bytewise).
            const Vex::PString& base = BaseRootName();
            // With "mods" existing, an incoming "base" or "alpha" replaces it, while "zeta" is
            // ignored. Name and path change together, since a path means nothing in another root.
            const bool keepExisting = incoming.archiveName != base &&
                                      (merged.archiveName == base ||
                                       incoming.archiveName.Compare(merged.archiveName) >= 0);
            if (!keepExisting) {
                merged.archiveName = incoming.archiveName;
                merged.archivePath = incoming.archivePath;
            }
        }
    }

    merged.locationFlags.Set(incoming.locationFlags.Load() & (kLocDownloadStation | kLocArchiveRoot));
    merged.statusFlags.Set(incoming.statusFlags.Load() & kStatusBuiltIn);
    // The archive location may have changed, so the cached kLocInArchive answer no longer counts.
    merged.locationFlags.Clear(kLocInArchiveKnown);
    // A record in the "base" root never permits commits, however it got there.
    if (merged.archiveName == BaseRootName()) merged.privilegeFlags.Clear(kPrivPermitCommit);

    // Must be worked out before the assignment below overwrites the old locations. A changed
    // editing folder is not reported.
    locationChanged = merged.localPath != existing.localPath || merged.archiveName != existing.archiveName ||
                      merged.archivePath != existing.archivePath;
    existing = merged;
    return true;
}

void QDBAssetRecord::EnforceLocationInvariants() {
    // The path alone decides here; an archive name without a path does not keep these bits.
    if (archivePath.empty()) {
        locationFlags.Clear(kLocArchiveRoot);
        statusFlags.Clear(kStatusBuiltIn);
    }
    if (archiveName == BaseRootName()) privilegeFlags.Clear(kPrivPermitCommit);
}

bool RecordSortsBefore(const QDBAssetRecord& a, const QDBAssetRecord& b) {
    // Strictly less, as a sort needs: records whose names differ only in case rank as equal, and
    // the KUID does not break the tie.
    return CompareTextNoCase(a.DisplayName().c_str(), b.DisplayName().c_str()) < 0;
}
