#pragma once
// AuthorTable: display names of content authors by KUID user id, kept in the asset index
// file. Records sit in a block list; three indexes point into them: by entry id, by user id
// and by name. Names are kept lower case. One process-wide table; its callers hold the
// database lock.
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "core/containers/block_list.h"
#include "vex/base/pstring.h"

class TStream;

class AuthorTable {
public:
    struct Record {
        Vex::PString name;       // lower case
        int32_t entryId = 0;     // never -1
        int32_t userId = -1;     // -1 allowed when a name is given
    };

    AuthorTable() = default;
    AuthorTable(const AuthorTable&) = delete;
    AuthorTable& operator=(const AuthorTable&) = delete;

    int32_t Count() const { return records_.Size(); }
    // The first record entered with that key, or null.
    const Record* FindByEntryId(int32_t entryId) const;
    const Record* FindByUserId(int32_t userId) const;
    const Record* FindByName(std::string_view lowerCaseName) const;

    void Clear();
    // u32 version 0, u32 n, then n records of name (u32 length and bytes), entry id, user id.
    void Write(TStream& stream) const;
    // Clears first. Fails, leaving the table empty, on another version, a short read, a count
    // the stream cannot hold, an entry id of -1 or an empty name with user id -1.
    bool Read(TStream& stream);

private:
    void Enter(const Record& record);

    BlockList<Record, 13> records_;
    std::unordered_map<int32_t, const Record*> byEntryId_;
    std::unordered_map<int32_t, const Record*> byUserId_;
    std::unordered_map<std::string_view, const Record*> byName_;
};

AuthorTable& GetAuthorTable();

// "-" for 0, "unknown" for -2, "Olvex" for any other negative id and the maker's own ids,
// the table's name for a known id, else "#" and the id in decimal.
Vex::PString GetAuthorDisplayName(int32_t userId);
