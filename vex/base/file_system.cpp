/*
 * Carries out file-system operations on native Linux paths and keeps the table of named roots.
 * Path operations first resolve the caller's text, then make the system calls; those that change
 * something ask the fault hook in between and tell the resolver afterwards that the parent folder
 * has changed. Rooted calls look their name up under the table's lock, join the two paths and go
 * on like plain ones. Both Find overloads meet in ListFolder, whose full listings are also handed
 * to the resolver.
 */
#include "vex/base/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "vex/base/ascii.h"
#include "vex/base/internal/case_resolver.h"
#include "vex/base/log.h"

namespace Vex {
namespace FileOps {

namespace {

using internal::InvalidateParentOf;
using internal::Resolve;

std::atomic<FaultHook> g_faultHook{nullptr};

// Loads the hook once, so clearing it from another thread between the test and the call cannot
// lead to a call through null.
bool Faulted(Change change, std::string_view from, std::string_view to = std::string_view()) {
    const FaultHook hook = g_faultHook.load();
    return hook && hook(change, from, to);
}

// Gives the form in which root names are compared: "Data\Maps\" becomes "data/maps". Access to
// byName must go through it, or the lookup misses.
std::string RootKey(std::string_view name) {
    std::string key;
    for (char c : name) key.push_back(c == '\\' ? '/' : AsciiToLower(c));
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

struct Root {
    std::string path;
    bool archive = false;
};

struct Roots {
    std::mutex lock;
    std::map<std::string, Root> byName;
};

// Allocated once and never freed, so destructors of other static objects can still use the table
// while the program exits.
Roots& TheRoots() {
    static Roots* roots = new Roots;
    return *roots;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (AsciiToLower(s[s.size() - suffix.size() + i]) != AsciiToLower(suffix[i])) return false;
    }
    return true;
}

// The kernel tests for the target and renames in one step, so no other process can slip a file in
// between. An existing target gives -1 with EEXIST in errno.
int RenameNoReplace(const char* from, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// Copies the bytes to a name that must not exist yet (O_EXCL). The result is true only when fsync
// and close succeed too, because a write error may show up only there; Rename relies on this
// before it unlinks the source. On failure the partial copy is removed.
bool CopyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        // write may take only part of the buffer, so the rest is offered again starting at done.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) { ok = false; break; }
            done += w;
        }
        if (!ok) break;
    }
    if (::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// Removes a folder tree from the bottom up, working relative to open parent descriptors.
// O_NOFOLLOW makes the open fail if the name is a link, so links are not descended into. An entry
// that cannot be removed does not stop the others, but the folder holding it then stays and the
// result is false.
bool PruneAt(int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // From here the DIR owns fd and closedir closes it; only when fdopendir fails must it be
    // closed directly.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // Names are gathered before anything is deleted, since removing entries during the readdir
    // loop may affect what it still returns.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n(e->d_name);
        if (n != "." && n != "..") names.emplace_back(n);
    }
    for (const std::string& n : names) {
        struct stat st;
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) { ok = false; continue; }
        if (S_ISDIR(st.st_mode)) {
            if (!PruneAt(fd, n.c_str())) ok = false;
        } else if (::unlinkat(fd, n.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    if (ok && ::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) ok = false;
    return ok;
}

// Cuts at the last separator: "a\b\*.txt" gives folder "a\b" and mask "*.txt", while "/x*" keeps
// "/" as its folder. Both views point into the pattern's text and are valid only as long as it is.
void SplitPattern(std::string_view pattern, std::string_view& folder, std::string_view& mask) {
    size_t sep = pattern.find_last_of("\\/");
    if (sep == std::string_view::npos) {
        folder = std::string_view();
        mask = pattern;
    } else {
        folder = pattern.substr(0, sep == 0 ? 1 : sep);
        mask = pattern.substr(sep + 1);
    }
}

bool ListFolder(const std::string& native, std::string_view mask, std::vector<FindEntry>& out) {
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return false;
    // A full listing also serves the case-insensitive resolver, stamped as of before reading.
    struct stat stamp;
    const bool full = (mask == "*" || mask == "*.*") && ::fstat(::dirfd(dir), &stamp) == 0;
    std::vector<std::string> all;
    std::vector<std::string> names;
    bool loggedBackslash = false;
    while (dirent* e = ::readdir(dir)) {
        std::string n(e->d_name);
        if (n == "." || n == "..") continue;
        // Taken before the backslash test and the mask, so the resolver also gets the names this
        // listing skips.
        if (full) all.push_back(n);
        if (n.find('\\') != std::string::npos) {
            if (!loggedBackslash) {
                Log::GetClient("Vex").OutputString("File::Find> skipping names holding a backslash in '%s'",
                                                   native.c_str());
                loggedBackslash = true;
            }
            continue;
        }
        if (MatchesPattern(mask, n)) names.push_back(std::move(n));
    }
    if (full) internal::NoteListing(stamp, std::move(all));
    std::sort(names.begin(), names.end());
    out.clear();
    // The dot entries go through the mask too: "*" lists them, "*.txt" does not.
    for (const char* dot : {".", ".."}) {
        if (MatchesPattern(mask, dot)) {
            FindEntry e;
            e.name = dot;
            e.isFolder = true;
            out.push_back(e);
        }
    }
    // Entries are asked about relative to the open folder, so the folder's path is not looked
    // up again for every name.
    const int fd = ::dirfd(dir);
    for (std::string& n : names) {
        FindEntry e;
        struct stat st;
        // An entry deleted since the names were read is left out instead of failing the whole
        // listing.
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        e.isLink = S_ISLNK(st.st_mode);
        if (e.isLink) {
            struct stat target;
            e.isFolder = ::fstatat(fd, n.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
            e.isFolder = S_ISDIR(st.st_mode);
        }
        // For a link this is the size of the link itself, because st comes from the call that does
        // not follow it.
        e.size = static_cast<uint64_t>(st.st_size);
        const unsigned long long ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                                      static_cast<unsigned long long>(st.st_mtim.tv_nsec);
        // The cast keeps the value modulo 2^32: a time of 5 s is 5000000000 ns and gives
        // 705032704. Equal values therefore do not prove equal times.
        e.value1 = static_cast<uint32_t>(ns);
        e.value2 = static_cast<uint32_t>(e.size);
        e.name = std::move(n);
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return true;
}

} // namespace

// Registers the root or overwrites the one with the same key. The path is stored as given and
// resolved at each use, so its folder need not exist yet.
void Subst(std::string_view name, std::string_view path, bool folderFlag) {
    Roots& roots = TheRoots();
    Root root;
    root.path = std::string(path);
    root.archive = !folderFlag && EndsWithNoCase(path, ".ja");
    if (root.archive) {
        Log::GetClient("Vex").OutputString(
            "File::Subst> '%.*s' is a .ja archive, which cannot be opened: it holds nothing (product 0, build 0)",
            static_cast<int>(name.size()), name.data());
    }
    std::lock_guard<std::mutex> guard(roots.lock);
    roots.byName[RootKey(name)] = std::move(root);
}

void Subst(std::string_view name) {
    Roots& roots = TheRoots();
    std::lock_guard<std::mutex> guard(roots.lock);
    roots.byName.erase(RootKey(name));
}

bool IsArchiveRoot(std::string_view name) {
    Roots& roots = TheRoots();
    std::lock_guard<std::mutex> guard(roots.lock);
    auto it = roots.byName.find(RootKey(name));
    return it != roots.byName.end() && it->second.archive;
}

// Also true for an archive root, although ResolveRooted gives nothing for it.
bool HasRoot(std::string_view name) {
    Roots& roots = TheRoots();
    std::lock_guard<std::mutex> guard(roots.lock);
    return roots.byName.count(RootKey(name)) != 0;
}

// Both numbers are 0 whatever the name, in line with the message Subst logs for an archive.
int32_t GetSubstProductCode(std::string_view) { return 0; }
int32_t GetSubstBuildVersion(std::string_view) { return 0; }

// Copies the folder out so the lock is already released while the path is resolved. A separator is
// added only where it is missing: root "/data" with "maps/a" gives "/data/maps/a", and an empty
// path gives "/data/", which lets Find list the root folder itself.
std::optional<std::string> ResolveRooted(std::string_view root, std::string_view path, bool forCreate) {
    std::string folder;
    {
        Roots& roots = TheRoots();
        std::lock_guard<std::mutex> guard(roots.lock);
        auto it = roots.byName.find(RootKey(root));
        if (it == roots.byName.end() || it->second.archive) return std::nullopt;
        folder = it->second.path;
    }
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined.push_back('/');
    joined.append(path.data(), path.size());
    return Resolve(joined, forCreate);
}

bool Exists(std::string_view path) { return Resolve(path, false).has_value(); }

bool Exists(std::string_view root, std::string_view path) { return ResolveRooted(root, path, false).has_value(); }

// Tries mkdir on each prefix in turn: "/a/b" gives an empty prefix, which is skipped, then "/a",
// then "/a/b". Errors are ignored in the loop because existing parents fail as well; the stat at
// the end decides the result.
bool Md(std::string_view path) {
    auto native = Resolve(path, true);
    if (!native || Faulted(Change::MakeFolder, *native)) return false;
    std::string current;
    size_t pos = 0;
    const std::string& p = *native;
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos) end = p.size();
        current = p.substr(0, end);
        if (!current.empty() && ::mkdir(current.c_str(), 0755) == 0) InvalidateParentOf(current);
        pos = end + 1;
    }
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the target as for a new name, which still finds an entry that differs only in letter
// case. The text is also converted without that lookup, because the resolved form may have lost
// the spelling the caller wants.
bool Rename(std::string_view from, std::string_view to) {
    auto source = Resolve(from, false);
    auto target = Resolve(to, true);
    auto spelled = internal::ToNative(to);
    if (!source || !target || !spelled) return false;
    if (Faulted(Change::Rename, *source, *target)) return false;
    struct stat s1, s2;
    if (::lstat(source->c_str(), &s1) != 0) return false;
    if (::lstat(target->c_str(), &s2) == 0) {
        // The target exists in some letter case. Only a change of letter case of the source
        // itself may go ahead: the new name keeps the caller's spelling of its last component.
        if (s1.st_dev != s2.st_dev || s1.st_ino != s2.st_ino) return false;
        // Renaming "maps/Foo" to "maps/foo" resolves the target to "maps/Foo"; joining its folder
        // with the spelled name gives "maps/foo". If the result equals the source, there is
        // nothing to do.
        const size_t slash = target->rfind('/');
        const size_t spelledSlash = spelled->rfind('/');
        std::string newName = spelledSlash == std::string::npos ? *spelled : spelled->substr(spelledSlash + 1);
        *target = slash == std::string::npos ? newName : target->substr(0, slash + 1) + newName;
        if (*target == *source) return true;
    }
    bool ok;
    if (RenameNoReplace(source->c_str(), target->c_str()) == 0) {
        ok = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        struct stat st;  // a file system without the flag: check, then rename
        ok = ::lstat(target->c_str(), &st) != 0 && ::rename(source->c_str(), target->c_str()) == 0;
    } else if (errno == EXDEV) {
        // rename cannot cross file systems, so a regular file is copied and the source unlinked
        // only once the copy is complete. Folders and links fail here.
        ok = S_ISREG(s1.st_mode) && CopyFile(*source, *target) && ::unlink(source->c_str()) == 0;
    } else {
        ok = false;
    }
    InvalidateParentOf(*source);
    InvalidateParentOf(*target);
    return ok;
}

// rename puts the new file in place in one step, so a reader finds either the old content or the
// new. There is no copying fallback, so both paths must be on the same file system.
bool Replace(std::string_view from, std::string_view to) {
    auto source = Resolve(from, false);
    auto target = Resolve(to, true);
    if (!source || !target || Faulted(Change::Replace, *source, *target)) return false;
    bool ok = ::rename(source->c_str(), target->c_str()) == 0;
    InvalidateParentOf(*source);
    InvalidateParentOf(*target);
    return ok;
}

// lstat looks at the link itself, so a link to a folder can be removed while a real folder is
// refused.
bool Unlink(std::string_view path) {
    auto native = Resolve(path, false);
    if (!native || Faulted(Change::Unlink, *native)) return false;
    struct stat st;
    if (::lstat(native->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    bool ok = ::unlink(native->c_str()) == 0;
    InvalidateParentOf(*native);
    return ok;
}

bool Prune(std::string_view path) {
    auto native = Resolve(path, false);
    if (!native || Faulted(Change::Prune, *native)) return false;
    struct stat st;
    if (::lstat(native->c_str(), &st) != 0) return false;
    bool ok;
    if (S_ISLNK(st.st_mode)) {
        ok = ::unlink(native->c_str()) == 0;  // the link itself, never what it points to
    } else if (S_ISDIR(st.st_mode)) {
        ok = PruneAt(AT_FDCWD, native->c_str());
    } else {
        return false;
    }
    // Done after a failure too, because PruneAt may have removed part of the tree before it
    // stopped short.
    InvalidateParentOf(*native);
    return ok;
}

// Syncing a file does not promise that its name is on disk; the fsync of its folder does that, for
// instance after Replace.
bool SyncFolder(std::string_view path) {
    auto native = Resolve(path, false);
    if (!native) return false;
    int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool MakeNewFolder(std::string_view path) {
    auto native = Resolve(path, true);
    if (!native || Faulted(Change::MakeFolder, *native) || ::mkdir(native->c_str(), 0755) != 0) return false;
    InvalidateParentOf(*native);
    return true;
}

bool CanWrite(std::string_view path) {
    auto native = Resolve(path, false);
    return native && !Faulted(Change::Write, *native) && ::access(native->c_str(), W_OK) == 0;
}

// A link whose target is missing gives Link when not followed and None when followed.
EntryType GetEntryType(std::string_view path, bool followLink) {
    auto native = Resolve(path, true);
    struct stat st;
    if (!native || (followLink ? ::stat(native->c_str(), &st) : ::lstat(native->c_str(), &st)) != 0) {
        return EntryType::None;
    }
    if (S_ISREG(st.st_mode)) return EntryType::File;
    if (S_ISDIR(st.st_mode)) return EntryType::Folder;
    if (S_ISLNK(st.st_mode)) return EntryType::Link;
    return EntryType::Other;
}

bool GetFreeDiskBytes(std::string_view path, uint64_t& out) {
    auto native = Resolve(path, true);
    struct statvfs st;
    if (!native) return false;
    // A path still to be created is asked about through its folder.
    std::string target = *native;
    // Drops one trailing component at a time until the system answers: "/data/new/x" may end at
    // "/data". It gives up when no slash remains beyond the first character, and out is then left
    // untouched.
    while (::statvfs(target.c_str(), &st) != 0) {
        const size_t slash = target.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return false;
        target.resize(slash);
    }
    // f_bavail counts blocks of f_frsize bytes open to ordinary users; it is widened first so that
    // the product is computed in 64 bits.
    out = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*" || pattern == "*.*") return true;
    // Iterative wildcard match with backtracking on the last "*".
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    // Only the last "*" needs a retry. With "*ab" and "aab", the first "a" matches, "b" then fails
    // against the second "a", so the star takes one character more and "ab" matches the rest.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiToLower(pattern[p]) == AsciiToLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool Find(std::string_view pattern, std::vector<FindEntry>& out) {
    std::string_view folder, mask;
    SplitPattern(pattern, folder, mask);
    // A pattern without a folder part, such as "*.txt", searches the current folder.
    auto native = folder.empty() ? std::optional<std::string>(".") : Resolve(folder, false);
    if (!native) return false;
    return ListFolder(*native, mask, out);
}

bool Find(std::string_view root, std::string_view pattern, std::vector<FindEntry>& out) {
    std::string_view folder, mask;
    SplitPattern(pattern, folder, mask);
    auto native = ResolveRooted(root, folder, false);
    if (!native) return false;
    return ListFolder(*native, mask, out);
}

unsigned long FolderListingsRead() { return internal::ListingsRead(); }

std::string ResolveNativePath(std::string_view text) {
    auto native = Resolve(text, true);
    return native ? *native : std::string();
}

// realpath needs the whole path to exist, so a missing last component is handled through its
// folder. If "/data/link" leads to "/srv", then "/data/link/new" gives "/srv/new". A missing
// folder gives nothing.
std::optional<std::string> CanonicalPath(std::string_view text) {
    auto native = Resolve(text, true);
    if (!native) return std::nullopt;
    char buffer[PATH_MAX];
    if (::realpath(native->c_str(), buffer)) return std::string(buffer);
    // A missing last component: canonicalise the folder and keep the name as spelled.
    const size_t slash = native->rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native->substr(0, slash));
    std::string name = slash == std::string::npos ? *native : native->substr(slash + 1);
    // These two name folders rather than a new entry, so they cannot be appended as spelled.
    if (name == "." || name == ".." || !::realpath(folder.c_str(), buffer)) return std::nullopt;
    std::string out(buffer);
    if (out != "/") out.push_back('/');
    out += name;
    return out;
}

void SetFaultHook(FaultHook hook) { g_faultHook.store(hook); }

} // namespace FileOps
} // namespace Vex
