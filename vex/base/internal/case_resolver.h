#pragma once
// Turns the program's path texts into native Linux paths and resolves every component
// without regard to ASCII letter case: the exact spelling first, else the one name of the
// folder that matches when folded (the first in byte order when several do). Folder listings
// are cached by (device, inode), stamped with the folder's mtime and ctime, in an LRU of
// 4096 folders. Not for use outside the platform layer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace Vex {
namespace internal {

// Separator and drive policy only: "\" becomes "/", runs of separators collapse, a trailing
// separator goes, "\\server\share" is "/server/share", and "X:\rest" maps through
// VEX_DRIVE_X (unmapped drives fail). Fails for paths of 4096 bytes or more.
std::optional<std::string> ToNative(std::string_view text);

// The native path of an existing entry (the entry itself is not followed when it is a link),
// or nothing when some component does not exist in any letter case.
std::optional<std::string> ResolveExisting(const std::string& native);

// The native path to create: existing components resolved, new ones as the caller spelled them.
std::string ResolveForCreate(const std::string& native);

// Both steps together; for create the result always exists when the text converts.
std::optional<std::string> Resolve(std::string_view text, bool forCreate);

// Hands the resolver a full listing of a folder the layer has just read (`stamp` taken before
// the names were read), so a later look-up of a missing name there is answered without
// reading the folder again. A listing with names differing only in letter case is not taken.
void NoteListing(const struct stat& stamp, std::vector<std::string> names);

// Drops the cached listing of a folder after the layer changed it.
void InvalidateFolder(const std::string& nativeFolder);
void InvalidateParentOf(const std::string& nativePath);

// For tests and measurements: number of folder listings read so far.
unsigned long ListingsRead();

} // namespace internal
} // namespace Vex
