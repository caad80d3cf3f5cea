#pragma once
// The download cache: which file of the cache folder holds each downloaded URL and whether
// it is complete, so that a later request is served from disk and a broken ftp download is
// resumed. The index is a config tree with one container per URL, written to
// "cachefile.txt" in the cache folder (as one atomic whole-file write) after every change.
//
// An entry's key is the URL formatted without its password and lower-cased. The bytes a
// name of the text form cannot hold (blanks, control and non-ASCII bytes, which it would
// turn into "_", and braces, which end a name or open a container) are written as "%xx",
// the form the URL means anyway, so a key read back from the file finds the same URL and
// one odd URL cannot end the index early. A "cachefilename" read back that is
// empty, names "." or "..", or holds a separator is never opened or deleted: such entries
// are dropped when the index is loaded.
//
// Every operation takes the lock given at construction (the download manager's, recursive),
// so task threads and the main thread may call in.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/soup/acs_chunk_ref.h"
#include "net/url/url_parts.h"
#include "vex/base/path.h"
#include "vex/base/sync.h"

class DownloadCache {
public:
    // Entry states as stored in "cachestate".
    static constexpr int32_t kStateIncomplete = 0;
    static constexpr int32_t kStateCompleteFtpPage = 2;
    static constexpr int32_t kStateComplete = 3;
    // The largest index file read back; a larger one is taken as empty.
    static constexpr int64_t kMaxIndexBytes = int64_t(64) << 20;

    // `folder` is the cache folder as an absolute path in the program's spelling.
    DownloadCache(std::string folder, Vex::CriticalSection& lock);
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // Reads "cachefile.txt" (bounded); a missing or oversized file gives an empty index.
    void LoadIndex();

    // Creates the cache folder when missing and claims a new unique name in it with the
    // extension. The name is claimed as an empty folder, which the writer removes first.
    bool MakeLocalPath(const char* extension, Vex::FilePath& out);
    // The size of the URL's cached file; 0 without an entry or when it cannot be opened.
    int64_t Lookup(const UrlParts& url);
    // With an entry: the file's path, "datelastreferenced" set to now, state 3 when the entry
    // is complete and 2 when partial; true. Without: state 1, false. The file is not tested.
    bool FindAndTouch(const UrlParts& url, Vex::FilePath& outPath, int32_t& outState);
    // Registers the file at `path` for the URL, moving its entry to the end; saves.
    void Add(const UrlParts& url, const char* path, bool complete);
    // Deletes the URL's file and entry; saves, also when there was none.
    void Remove(const UrlParts& url);
    // Removes every entry with its file, front first, saving after each removal.
    void Clear();
    // Writes "cachefile.txt"; a failure leaves the old file whole and is not reported.
    void SaveIndex();

    // The index key of a URL.
    static std::string KeyOf(const UrlParts& url);
    // A text in the form of an index key: lower-cased, odd bytes as "%xx".
    static std::string NameForm(std::string_view text);
    // True for a cache file name that stays inside the cache folder.
    static bool IsSafeCacheName(std::string_view name);

    const std::string& Folder() const { return folder_; }
    std::string IndexPath() const;
    // The index itself, for inspection.
    const ACSChunkRef& Index() const { return index_; }

private:
    std::string PathOf(std::string_view name) const;
    void DeleteEntryFile(const ACSChunkRef& entry);

    std::string folder_;
    Vex::CriticalSection& lock_;
    ACSChunkRef index_;
};

// Empties the cache of the process-wide download manager; nothing without one.
void ClearDownloadCache();
