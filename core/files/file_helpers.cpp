/*
 * Joins root and path into full paths under one process-wide data path and runs the file
 * operations on them. SetDataPath has to come first: while the data path is empty, the containment
 * check refuses every rename and delete. Operations that change files build the full path with
 * MakeFullPath, and renames and deletes then also pass InsideContentRoot. The tree walks share
 * ListFolder, and CreateTemporaryFilePath builds on the folder, tree and delete functions.
 */
#include "core/files/file_helpers.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/korval_log.h"
#include "core/text/text_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/atomic_file.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/rand.h"

namespace {

std::mutex g_dataPathLock;
Vex::String& DataPathStore() {
    // Allocated on first use and never destroyed, so the path can still be read while other static
    // objects are being torn down.
    static Vex::String* path = new Vex::String;  // empty before the entry point runs
    return *path;
}
// Holds the text that GetDataPath hands out. Each thread has its own, so a SetDataPath on another
// thread cannot change text a caller is still reading.
thread_local Vex::String t_dataPathCopy;
std::atomic<int32_t> g_temporaryCounter{0};

// n must be from 1 to 31, because a shift by 32 bits is undefined; the callers use 5 and 6.
uint32_t RotateLeft(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// True when the path lies strictly inside the canonical content root. The folder holding the
// last component is canonicalised (links, "." and ".." resolved); the last component itself is
// not followed, so a link inside the root may be removed while what it points to stays out of
// reach.
bool InsideContentRoot(const char* path) {
    const Vex::String root = GetDataPath();
    // With no data path set nothing counts as inside, so renames and deletes fail.
    if (root.empty()) return false;
    auto canonicalRoot = Vex::FileOps::CanonicalPath(root);
    const std::string native = Vex::FileOps::ResolveNativePath(path);
    if (!canonicalRoot || native.empty()) return false;
    const size_t slash = native.rfind('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    std::optional<std::string> canonicalPath;
    // "." and ".." are not names that can be appended to a canonical folder, so such a path is
    // resolved whole. So is one without a slash, which has no folder part to resolve.
    if (name == "." || name == ".." || slash == std::string::npos) {
        canonicalPath = Vex::FileOps::CanonicalPath(native);
    } else if (auto folder = Vex::FileOps::CanonicalPath(slash == 0 ? "/" : native.substr(0, slash))) {
        // The root folder is already "/", so it is dropped here to avoid a result that starts with
        // two slashes.
        canonicalPath = (*folder == "/" ? std::string() : *folder) + "/" + name;
    }
    if (!canonicalPath) return false;
    const std::string& r = *canonicalRoot;
    const std::string& p = *canonicalPath;
    // The path must be longer than the root plus a separator, so the root itself is refused. With
    // the root "/data", "/data/a" passes here, and so does "/database", which shares the prefix.
    if (p.size() <= r.size() + 1 || p.compare(0, r.size(), r) != 0) return false;
    // The character after the prefix must be a separator: "/database" has "b" there and is
    // refused. A root of "/" ends in its own separator and needs no such test.
    return r == "/" || p[r.size()] == '/';
}

// Lists one folder into entries; a null or empty filter lists everything. The entries can include
// "." and "..", which the callers must skip before they recurse.
bool ListFolder(const char* filter, const char* folder, std::vector<Vex::FindEntry>& entries) {
    if (!folder || !*folder) return false;  // never the current folder by accident
    Vex::FilePath pattern(folder);
    pattern.AddPath(filter && *filter ? filter : "*");
    return pattern.IsValid() && Vex::FileOps::Find(pattern.View(), entries);
}

} // namespace

// Compares without regard to case and accepts the extension with or without its leading dot.
bool PathHasExtension(const char* extension, const char* path) {
    if (!extension || !path) return false;
    if (*extension == '.') ++extension;
    const size_t n = std::strlen(extension), len = std::strlen(path);
    // The length test comes first because len - n - 1 is unsigned and would wrap for a short path.
    // For "a.Texture" and "texture" it is 9 - 7 - 1 = 1, the index of the dot.
    if (len < n + 1 || path[len - n - 1] != '.') return false;
    for (size_t i = 0; i < n; ++i) {
        if (Vex::AsciiToLower(path[len - n + i]) != Vex::AsciiToLower(extension[i])) return false;
    }
    return true;
}

bool FindExtension(const char*& cursor, const char* path) {
    if (!cursor || !*cursor) {
        const char* dot = path ? std::strrchr(path, '.') : nullptr;
        if (!dot) {
            cursor = "";
            return false;
        }
        // The cursor points into the path's own text, so it is good only as long as that text is.
        cursor = dot + 1;
        return true;
    }
    if (*cursor == '.') ++cursor;
    return true;
}

bool IsDotEntry(const char* name) {
    return name && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0);
}

bool IsAbsolutePath(const char* text) { return text && Vex::FilePath::IsAbsolute(text); }

const char* GetDataPath() {
    // The lock covers only the copy. The returned pointer stays good until the same thread calls
    // GetDataPath again, so a caller that needs the text for longer must keep its own copy.
    std::lock_guard<std::mutex> guard(g_dataPathLock);
    t_dataPathCopy = DataPathStore();
    return t_dataPathCopy.c_str();
}

// Null clears the path, and a path made only of separators also ends up empty.
void SetDataPath(const char* path) {
    Vex::String p(path ? path : "");
    while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    std::lock_guard<std::mutex> guard(g_dataPathLock);
    DataPathStore() = p;
}

// An absolute path is not enforced here when the root is empty; functions that change files test
// for that before they call.
bool MakeFullPath(const Vex::PString& root, const char* path, Vex::FilePath& out) {
    if (!path) return false;
    if (root.IsEmpty()) {
        out = path;
    } else {
        out = GetDataPath();
        out.AddPath(root.View());
        out.AddPath(path);
    }
    out.ReplaceForwardSlashes();
    return out.IsValid();
}

bool ArchiveExistsInDataFolder(const char* archiveName) {
    Vex::FilePath path(GetDataPath());
    path.AddPath(archiveName ? archiveName : "");
    path.Add("ja");
    return path.IsValid() && Vex::FileOps::Exists(path.View());
}

bool MakeFolder(const Vex::PString& root, const char* path) {
    // Without a root, a relative path would act on whatever the current folder happens to be, so
    // it is refused.
    if (root.IsEmpty() && !IsAbsolutePath(path)) return false;
    Vex::FilePath full;
    return MakeFullPath(root, path, full) && Vex::FileOps::Md(full.View());
}

bool RenameFileAcross(const Vex::PString& root1, const char* path1, const Vex::PString& root2, const char* path2) {
    if ((root1.IsEmpty() && !IsAbsolutePath(path1)) || (root2.IsEmpty() && !IsAbsolutePath(path2))) return false;
    Vex::FilePath from, to;
    if (!MakeFullPath(root1, path1, from) || !MakeFullPath(root2, path2, to)) return false;
    // Both ends are checked, since a rename could otherwise carry a file out of the content root
    // or replace one outside it.
    if (!InsideContentRoot(from.c_str()) || !InsideContentRoot(to.c_str())) return false;
    return Vex::FileOps::Rename(from.View(), to.View());
}

bool RenameFile(const Vex::PString& root, const char* oldPath, const char* newPath) {
    return RenameFileAcross(root, oldPath, root, newPath);
}

bool FileExistsAt(const Vex::PString& root, const char* path) {
    if (!path) return false;
    if (!root.IsEmpty()) return Vex::FileOps::Exists(root.View(), path);
    return Vex::FileOps::Exists(path);
}

bool DeleteFileOrFolder(const Vex::PString& root, const char* path) {
    if (!path || !*path) return false;
    if (root.IsEmpty() && !IsAbsolutePath(path)) return false;
    Vex::FilePath full;
    if (!MakeFullPath(root, path, full)) return false;
    // A path ending in "." or ".." names a folder by another route; it is refused rather
    // than emptied.
    const std::string last = full.GetFileName();
    if (last == "." || last == "..") return false;
    // The content root and everything outside it are never deleted.
    if (!InsideContentRoot(full.c_str())) return false;
    // Unlink is tried only when Prune reports failure; success of either one counts.
    return Vex::FileOps::Prune(full.View()) || Vex::FileOps::Unlink(full.View());
}

bool FolderTreeHasFiles(const char* filter, const char* folder) {
    std::vector<Vex::FindEntry> entries;
    // A folder that cannot be listed gives the same answer as one without files.
    if (!ListFolder(filter, folder, entries)) return false;
    for (const Vex::FindEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        if (!e.isFolder) return true;
    }
    // Sub-folders are searched without the filter's name part mattering for folders.
    std::vector<Vex::FindEntry> all;
    // A filter such as "*.txt" may leave sub-folders out of the first listing, so the folder is
    // listed again without it. With no filter the first listing already holds them and is used
    // again.
    if (filter && *filter && !ListFolder(nullptr, folder, all)) return false;
    const std::vector<Vex::FindEntry>& folders = (filter && *filter) ? all : entries;
    for (const Vex::FindEntry& e : folders) {
        if (e.name == "." || e.name == ".." || !e.isFolder || e.isLink) continue;
        Vex::FilePath sub(folder);
        sub.AddPath(e.name);
        if (sub.IsValid() && FolderTreeHasFiles(filter, sub.c_str())) return true;
    }
    return false;
}

// The result is never 0. An empty folder ends with 0, which becomes 1, the same value as for a
// folder that cannot be listed.
uint32_t FolderTreeSignature(const char* filter, const char* folder) {
    std::vector<Vex::FindEntry> entries;
    if (!ListFolder(filter, folder, entries)) return 1;
    uint32_t h = 0;
    for (const Vex::FindEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        // A link to a folder is mixed in like a file and not entered, so a link back up the tree
        // cannot make the walk endless.
        if (e.isFolder && !e.isLink) {
            Vex::FilePath sub(folder);
            sub.AddPath(e.name);
            const uint32_t inner = sub.IsValid() ? FolderTreeSignature(filter, sub.c_str()) : 1;
            h = MixFolderIntoSignature(h, inner);
        } else {
            h = MixFileIntoSignature(h, e.value1, e.value2);
        }
    }
    return h == 0 ? 1 : h;
}

uint32_t MixFolderIntoSignature(uint32_t running, uint32_t folderSignature) {
    // The rotation makes the order of entries count. A file of value 5 and then an empty
    // sub-folder (signature 1) give 12 ^ 320 = 332; the other way round they give 384 ^ 5 = 389.
    // Other walks must therefore mix in the same listing order to reach the same value.
    return (folderSignature + 11) ^ RotateLeft(running, 6);
}

uint32_t MixFileIntoSignature(uint32_t running, uint32_t value1, uint32_t value2) {
    // The second value counts only when the first is 0.
    return RotateLeft(running, 5) ^ (value1 != 0 ? value1 : value2);
}

// Falls back to the path with ".txt" added, so "a.texture" also exists when only "a.texture.txt"
// does.
bool TextureFileExists(const Vex::PString& root, const char* path) {
    if (FileExistsAt(root, path)) return true;
    if (!path || !PathHasExtension("texture", path)) return false;
    Vex::String alternative(path);
    alternative += ".txt";
    return FileExistsAt(root, alternative.c_str());
}

// Tests the start of the text, so "\Cache\x" matches, while "/cache" without the closing separator
// does not.
bool IsCachePath(const char* text) {
    static const char kPrefix[] = "/cache/";
    if (!text) return false;
    for (size_t i = 0; kPrefix[i]; ++i) {
        // Either separator counts, as everywhere in a path.
        const char c = text[i] == '\\' ? '/' : Vex::AsciiToLower(text[i]);
        // A text shorter than the prefix fails at its terminator, so the loop does not read beyond
        // it.
        if (c != kPrefix[i]) return false;
    }
    return true;
}

bool CopyFileStream(const Vex::PString& root, const char* sourcePath, const char* targetPath) {
    Vex::File source;
    const uint32_t readMode = root.IsEmpty() ? Vex::File::ModePlain : Vex::File::ModeContainer;
    if (source.Open(root.IsEmpty() ? nullptr : root.c_str(), sourcePath, readMode) != 0) return false;
    Vex::FilePath target;
    // An absolute target is used as it stands, even when the source is read under a root.
    if (!MakeFullPath(IsAbsolutePath(targetPath) ? Vex::PString() : root, targetPath, target)) return false;
    Vex::AtomicFileWrite write;
    if (!write.Begin(target.View())) return false;
    int64_t left = source.Size();
    // The buffer holds one piece of at most 16 MiB; the extra byte keeps it from being empty for
    // an empty source, which skips the loop and commits an empty file.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(left, 16777216)) + 1);
    while (left > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, 16777216));
        // A short read counts as an error, so a source that shrinks during the copy does not leave
        // a cut-off target. A file of 40000000 bytes takes two full pieces and one of 6445568.
        if (source.Read(buffer.data(), piece) != piece || !write.Write(buffer.data(), static_cast<size_t>(piece))) {
            write.Abort();
            return false;
        }
        left -= piece;
    }
    return write.Commit();
}

bool CreateTemporaryFilePath(const Vex::PString& root, const char* folder, const char* prefix,
                             const char* extension, const char* preferredName, Vex::FilePath& out) {
    // Taken once per call, so all attempts of a call share the number and only the random
    // characters change between them.
    const int32_t counter = g_temporaryCounter.fetch_add(1) + 1;
    MakeFolder(root, folder);
    // Tries to take one name. The new folder is made at the full path, but out receives the
    // relative candidate, and only on success.
    auto claim = [&](const Vex::FilePath& candidate) {
        Vex::FilePath full;
        if (!MakeFullPath(root, candidate.c_str(), full)) return false;
        if (Vex::FileOps::Exists(full.View())) return false;
        if (!Vex::FileOps::MakeNewFolder(full.View())) return false;  // atomic: only one claimant wins
        out = candidate;
        return true;
    };
    const bool hasExtension = extension && *extension;
    if (preferredName && *preferredName) {
        Vex::FilePath candidate(folder);
        candidate.AddPath(SanitiseIdentifier(preferredName));
        if (hasExtension) candidate.Add(extension);
        Vex::FilePath full;
        if (candidate.IsValid() && MakeFullPath(root, candidate.c_str(), full)) {
            // A leftover folder without files is cleared away; a file is never deleted here.
            if (Vex::FileOps::GetEntryType(full.View(), false) == Vex::FileOps::EntryType::Folder &&
                !FolderTreeHasFiles(nullptr, full.c_str())) {
                // The path is already complete, so the root passed is empty; passing the real root
                // would join it a second time.
                DeleteFileOrFolder(Vex::PString(), full.c_str());
            }
            if (claim(candidate)) return true;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        Vex::String name(prefix ? prefix : "");
        name += Vex::Rand::NextNameCharacters(8);
        name += Vex::String::Format("%d", counter);
        Vex::FilePath candidate(folder);
        candidate.AddPath(name);
        if (hasExtension) candidate.Add(extension);
        // A candidate that is too long is not valid and uses up an attempt, so an overlong folder
        // or prefix ends in the message below.
        if (candidate.IsValid() && claim(candidate)) return true;
    }
    LogMessage("CreateTemporaryFilePath> unable to form valid temp path in 100 tries, at path '%s' with prefix '%s'",
               Vex::DisplayPath(folder ? folder : "").c_str(), prefix ? prefix : "");
    return false;
}
