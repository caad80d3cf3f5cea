#pragma once
// The files tree of a package entry: a container whose container children are folders and
// whose raw-data children are files, every name passing the package name rule. With the
// compression "" a file's payload is its bytes; with "LZSS" it is a u32 little-endian length
// of the plain bytes followed by the level-9 LZSS stream.
//
// Reading turns a folder into such a tree; writing turns a tree back into a folder. Writing
// is the side that meets outside bytes: every file is expanded to exactly its declared length
// and written as a whole-file write (nothing is left of a file that failed), names that fail
// the rule are skipped, and nothing is written outside the target folder.
#include "core/log/results_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// The texts the writers give back.
extern const char kPackageWriteError[];        // "Unable to write content files to disk"
extern const char kPackageDecompressError[];   // "Failed to decompress data. Content package may be damaged"
extern const char kPackageUnknownCompression[];
extern const char kPackageUnknownDataType[];

// Reads one file (inside the named root when one is given, else the absolute path) into a new
// raw-data chunk, compressed as named. Failures are logged ("$qdb_package_file_read_err",
// "$qdb_package_file_too_large", "$qdb_package_unknown_compression") and give false.
bool ReadPackageFile(ACSChunkRef& out, const Vex::PString& root, const char* path, const char* compression,
                     ResultsLog& log);

// Reads the folder's tree into `out` (made a container). Every entry is visited even after a
// failure; false when anything failed. Ignored files are left out; a file without a package
// extension is left out silently with skipBadExtensions, else it is a failure. Links are
// never followed: a linked entry cannot be read. Nesting deeper than the soup limit fails.
bool ReadFolderFiles(ACSChunkRef& out, const Vex::PString& root, const char* folder, const char* compression,
                     ResultsLog& log, bool skipBadExtensions);

// Writes one file's payload to the absolute path; the empty text on success.
Vex::String WritePackageFile(const ACSChunkRef& file, const char* path, const char* compression);

// Writes the tree into the absolute folder (made when missing); the text of the last failure
// met, or the empty text. The walk goes on after a failure.
Vex::String WriteFilesTree(const ACSChunkRef& files, const char* folder, const char* compression);

// Drops "config.txt" and "config.chump" (any case) from the top of the tree.
void RemoveConfigFiles(ACSChunkRef& files);
// Drops every ".texture" file whose ".texture.txt" source lies beside it, in every folder.
void RemoveGeneratedTextures(ACSChunkRef& files);
