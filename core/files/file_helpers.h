#pragma once
// Free functions through which the program names, tests, creates, moves, copies and deletes
// files and folders. Most take a root and a path: the root names a folder directly below the
// data path (the content root, set when the database opens) and the path is relative to it;
// with an empty root the path must be absolute. Deletes and renames only ever act strictly
// inside the content root.
#include <cstdint>

#include "vex/base/path.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

bool PathHasExtension(const char* extension, const char* path);
// With an empty cursor: moves it just past the last "." of the path (true), or to an empty
// text when there is none (false). A cursor on a "." moves past it; any other stays (true).
bool FindExtension(const char*& cursor, const char* path);
bool IsDotEntry(const char* name);
bool IsAbsolutePath(const char* text);

const char* GetDataPath();
void SetDataPath(const char* path);   // kept without a trailing separator

// Data path, root and path joined, forward slashes turned into backslashes. With an empty
// root the path itself, which must be absolute. False when the result would not fit.
bool MakeFullPath(const Vex::PString& root, const char* path, Vex::FilePath& out);

bool ArchiveExistsInDataFolder(const char* archiveName);
bool MakeFolder(const Vex::PString& root, const char* path);
bool RenameFile(const Vex::PString& root, const char* oldPath, const char* newPath);
bool RenameFileAcross(const Vex::PString& root1, const char* path1, const Vex::PString& root2, const char* path2);
// With a root: the look-up inside that named root. Without: the path as it is (a relative
// path is looked up from the current folder).
bool FileExistsAt(const Vex::PString& root, const char* path);
bool DeleteFileOrFolder(const Vex::PString& root, const char* path);
// True when the folder or a folder below it holds an entry that is not a folder (matching the
// filter when one is given). Links to folders are not followed.
bool FolderTreeHasFiles(const char* filter, const char* folder);
// A value that changes when the tree's files change; 1 when the folder cannot be listed.
uint32_t FolderTreeSignature(const char* filter, const char* folder);
// The steps of that value, for walks that work it out beside other answers: a sub-folder's own
// signature, or a file's listing entry, mixed into the running value. A final 0 becomes 1.
uint32_t MixFolderIntoSignature(uint32_t running, uint32_t folderSignature);
uint32_t MixFileIntoSignature(uint32_t running, uint32_t value1, uint32_t value2);
bool TextureFileExists(const Vex::PString& root, const char* path);
bool IsCachePath(const char* text);
// Copies a file: the source read under the root, the target written as a whole-file write
// (temporary file, synced, renamed over). False on any error; the old target then stays.
bool CopyFileStream(const Vex::PString& root, const char* sourcePath, const char* targetPath);
// A free name in the folder (inside the root): the preferred name made safe when it is free,
// else prefix + 8 random characters + a counter. The name is claimed by creating an empty
// folder there, so two processes never get the same one; a caller that moves something into
// the name removes that empty folder first. The out path is relative like the folder.
bool CreateTemporaryFilePath(const Vex::PString& root, const char* folder, const char* prefix,
                             const char* extension, const char* preferredName, Vex::FilePath& out);
