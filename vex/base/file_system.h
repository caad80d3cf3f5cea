#pragma once
// File-system operations of the engine's file layer. Every path accepts "\" and "/" and is
// resolved without regard to letter case. Named roots (substitutions) map a root name to a
// folder or to a ".ja" archive; an archive cannot be opened here, so nothing inside it exists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vex {

struct FindEntry {
    std::string name;
    bool isFolder = false;   // for a link: the type of its target
    bool isLink = false;
    uint64_t size = 0;
    uint32_t value1 = 0;     // low 32 bits of the modification time in nanoseconds
    uint32_t value2 = 0;     // low 32 bits of the size
};

namespace FileOps {

// Named roots. Names compare ignoring ASCII case, with "\" equal to "/".
// A path ending in ".ja" without the folder flag registers an archive root.
void Subst(std::string_view name, std::string_view path, bool folderFlag);
void Subst(std::string_view name);  // removes it
bool IsArchiveRoot(std::string_view name);
bool HasRoot(std::string_view name);
int32_t GetSubstProductCode(std::string_view name);
int32_t GetSubstBuildVersion(std::string_view name);
// The native path of root + path, or nothing for an unknown or archive root.
std::optional<std::string> ResolveRooted(std::string_view root, std::string_view path, bool forCreate);

bool Exists(std::string_view path);
bool Exists(std::string_view root, std::string_view path);
// Creates missing parents; true when the folder exists afterwards.
bool Md(std::string_view path);
// Never replaces an existing target. Changing only the letter case of one entry is allowed.
bool Rename(std::string_view from, std::string_view to);
// The one replacing move, used by whole-file writers after they synced the new file.
bool Replace(std::string_view from, std::string_view to);
bool Unlink(std::string_view path);   // files (and links) only
bool Prune(std::string_view path);    // a folder tree, never following links; a link is removed itself
bool SyncFolder(std::string_view path);
// Creates one folder whose parent exists. True only when this call made it, so of several
// processes claiming the same name exactly one succeeds.
bool MakeNewFolder(std::string_view path);

// True when the file exists and this user may write it; nothing is opened, so a live file is
// never truncated by the question.
bool CanWrite(std::string_view path);

enum class EntryType { None, File, Folder, Link, Other };
// What the path names; a link in the last component is followed only when asked.
EntryType GetEntryType(std::string_view path, bool followLink);
// The bytes free for this user on the disk that holds the path (a file or a folder); false
// when the path cannot be resolved or the disk not asked.
bool GetFreeDiskBytes(std::string_view path, uint64_t& out);

// Lists the entries matching the last component of the pattern ("*", "*.*", "?" and literal
// characters, ignoring case): "." and ".." first, then the others in byte order of their names.
// False when the folder cannot be listed.
bool Find(std::string_view pattern, std::vector<FindEntry>& out);
bool Find(std::string_view root, std::string_view pattern, std::vector<FindEntry>& out);
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The Linux path for plain stdio users (existing entries resolved, new names as spelled);
// empty when the text cannot be converted.
std::string ResolveNativePath(std::string_view text);
// How many folder listings the case-insensitive resolver has read (for measurements).
unsigned long FolderListingsRead();

// Case, ".", ".." and links resolved; a missing last component is kept as spelled.
std::optional<std::string> CanonicalPath(std::string_view text);

// Test seam for failures a test cannot cause on disk (it may run as root, which ignores
// permissions, and has no full disk to hand). While a hook is set, Md, MakeNewFolder, Rename,
// Replace, Unlink, Prune and CanWrite ask it first with the native path(s) they are about to change
// (`to` is empty for one-path operations); true makes the call fail before anything is
// touched. Null removes it. Never set by the program itself.
enum class Change { MakeFolder, Rename, Replace, Unlink, Prune, Write };
using FaultHook = bool (*)(Change change, std::string_view from, std::string_view to);
void SetFaultHook(FaultHook hook);

} // namespace FileOps
} // namespace Vex
