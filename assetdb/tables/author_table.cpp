/*
 * Keeps author names in memory and moves them to and from a stream as one block. Read empties the
 * table, checks each record and passes it to Enter, which stores it and gives its address to three
 * maps, so that all look-ups share one stored copy. Write walks the stored records and not the
 * maps, so duplicates are written too. GetAuthorDisplayName settles the reserved ids first and
 * asks the process-wide table after them.
 */
#include "assetdb/tables/author_table.h"

#include <array>

#include "assetdb/tables/block_reader.h"
#include "core/streams/stream.h"
#include "core/text/text_helpers.h"
#include "vex/base/string.h"

namespace {

constexpr uint32_t kAuthorBlockVersion = 0;
// The least bytes of one stored record: an empty name's length word and the two ids.
constexpr uint64_t kMinRecordBytes = 12;

// The maker's own user ids. The table holds none: only negative ids are the maker's.
constexpr std::array<int32_t, 7> kMakerUserIds = {-1, -1, -1, -1, -1, -1, -1};

AuthorTable gAuthorTable;

bool IsMakerUserId(int32_t userId) {
    if (userId < 0) return false;
    for (int32_t id : kMakerUserIds) {
        if (id == userId) return true;
    }
    return false;
}

} // namespace

AuthorTable& GetAuthorTable() { return gAuthorTable; }

const AuthorTable::Record* AuthorTable::FindByEntryId(int32_t entryId) const {
    auto it = byEntryId_.find(entryId);
    return it == byEntryId_.end() ? nullptr : it->second;
}

const AuthorTable::Record* AuthorTable::FindByUserId(int32_t userId) const {
    auto it = byUserId_.find(userId);
    return it == byUserId_.end() ? nullptr : it->second;
}

const AuthorTable::Record* AuthorTable::FindByName(std::string_view lowerCaseName) const {
    auto it = byName_.find(lowerCaseName);
    return it == byName_.end() ? nullptr : it->second;
}

void AuthorTable::Clear() {
    // The maps point at the records, and byName_ also keys on their text, so they are emptied
    // before the records go.
    byEntryId_.clear();
    byUserId_.clear();
    byName_.clear();
    records_.Clear();
}

void AuthorTable::Enter(const Record& record) {
    // The maps must take address and name view from the stored copy: the argument is a local of
    // Read's loop and dies after each pass.
    const Record* stored = records_.PushBack(record);
    // emplace leaves an existing key alone: of two records with user id 500 the first stays the
    // answer, though both are counted.
    byEntryId_.emplace(stored->entryId, stored);
    byUserId_.emplace(stored->userId, stored);
    byName_.emplace(stored->name.View(), stored);
}

void AuthorTable::Write(TStream& stream) const {
    stream.WriteInt32(kAuthorBlockVersion);
    stream.WriteInt32(static_cast<uint32_t>(records_.Size()));
    for (const Record& record : records_) {
        stream.WriteString(record.name.View());
        stream.WriteInt32(record.entryId);
        stream.WriteInt32(record.userId);
    }
}

bool AuthorTable::Read(TStream& stream) {
    Clear();
    BlockReader in(stream);
    uint32_t version = 0, count = 0;
    if (!in.ReadU32(version) || version != kAuthorBlockVersion) return false;
    // With 24 bytes left a count of 2 passes and 3 fails, so a damaged count ends here and not
    // after a long loop.
    if (!in.ReadU32(count) || !in.CanHold(count, kMinRecordBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Vex::String name;
        uint32_t entryId = 0, userId = 0;
        if (!in.ReadText(name) || !in.ReadU32(entryId) || !in.ReadU32(userId)) {
            // Records entered by earlier passes go too, so a failure in the last record leaves no
            // partial table.
            Clear();
            return false;
        }
        Record record;
        record.entryId = static_cast<int32_t>(entryId);
        record.userId = static_cast<int32_t>(userId);
        if (record.entryId == -1 || (name.empty() && record.userId == -1)) {
            Clear();
            return false;
        }
        // Lowered before it is stored, because FindByName compares the text exactly.
        LowerCaseString(name);
        record.name = Vex::PString(std::string_view(name));
        Enter(record);
    }
    return true;
}

Vex::PString GetAuthorDisplayName(int32_t userId) {
    if (userId == 0) return Vex::PString("-");
    // Must come before the test for negative ids, which would otherwise answer for -2.
    if (userId == -2) return Vex::PString("unknown");
    if (userId < 0 || IsMakerUserId(userId)) return Vex::PString("Olvex");
    if (const AuthorTable::Record* record = gAuthorTable.FindByUserId(userId)) return record->name;
    return Vex::PString(std::string_view(Vex::String::Format("#%d", userId)));
}
