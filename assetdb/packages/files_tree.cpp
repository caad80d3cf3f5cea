/*
 * Turns a folder on disk into a files tree and a files tree back into a folder, with payloads
 * stored plain or LZSS-packed. ReadFolderFiles recurses through ReadFolderLevel and hands single
 * files to ReadPackageFile; WriteFilesTree recurses through WriteTreeLevel and hands them to
 * WritePackageFile. Both walks go on after a failure: the reader logs it and returns false in the
 * end, the writer returns the text of the last one. The target folder's canonical path is worked
 * out once, before the writing walk, and each subfolder is held against it. The two Remove
 * functions prune a tree in memory.
 */
#include "assetdb/packages/files_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "assetdb/packages/package_names.h"
#include "core/compress/lzss_compress.h"
#include "core/soup/binary_soup.h"
#include "core/soup/db_tags.h"
#include "core/text/interface_text_db.h"
#include "vex/base/ascii.h"
#include "vex/base/atomic_file.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/core/compress.h"

const char kPackageWriteError[] = "Unable to write content files to disk";
const char kPackageDecompressError[] = "Failed to decompress data. Content package may be damaged";
const char kPackageUnknownCompression[] = "Unknown compression type encountered. Content package may be damaged";
const char kPackageUnknownDataType[] = "Unknown data type encountered. Content package may be damaged";

namespace {

constexpr char kLzss[] = "LZSS";
constexpr int kCompressionLevel = 9;

// A null compression counts as stored, just like an empty one.
bool IsStored(const char* compression) { return !compression || !*compression; }
bool IsLzss(const char* compression) { return compression && std::strcmp(compression, kLzss) == 0; }

void LogKey(ResultsLog& log, int32_t severity, const char* key, NamedParameters parameters) {
    log.AddMessage(severity, KorvalPropertyRef(), GetInterfaceText(Vex::PString(key)), parameters);
}

// Gives the empty text when the joined path is not valid; the writer tests for that and reports a
// write error.
std::string JoinPath(const char* folder, std::string_view name) {
    Vex::FilePath path(folder);
    path.AddPath(name);
    return path.IsValid() ? path.Text() : std::string();
}

// Reads the whole open file; false on a short read.
bool ReadAll(Vex::File& file, uint8_t* into, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        // Read takes a 32-bit count, so a large file goes in pieces of at most 2^24 bytes: 40 MiB
        // is read as 16, 16 and 8.
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 24));
        const int32_t got = file.Read(into + done, piece);
        if (got != piece) return false;
        done += got;
    }
    return true;
}

// The output of one expansion: the temporary file of a whole-file write that takes at most
// `limit` bytes. A write past the limit is cut short, which makes the decoder fail.
class CappedFileSlave : public Vex::CompressSlave {
public:
    CappedFileSlave(Vex::AtomicFileWrite& file, uint64_t limit) : file_(file), limit_(limit) {}

    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* src, size_t size) override {
        // written_ never passes limit_, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes written, a write of 5 stores 2 and returns 2.
        const size_t room = static_cast<size_t>(limit_ - written_);
        const size_t n = std::min(size, room);
        if (n > 0 && !file_.Write(src, n)) {
            // Kept apart from a cut at the limit, so that WritePackageFile can tell a disk error
            // from a damaged stream; the decoder gets a short count in both cases.
            writeFailed_ = true;
            return 0;
        }
        written_ += n;
        return n;
    }
    // The output is append-only: a seek succeeds when it asks for the position already reached.
    bool Seek(uint64_t position) override { return position == written_; }
    uint64_t Tell() const override { return written_; }

    bool WriteFailed() const { return writeFailed_; }

private:
    Vex::AtomicFileWrite& file_;
    uint64_t limit_;
    uint64_t written_ = 0;
    bool writeFailed_ = false;
};

// The canonical form of a folder, for the containment test of the writer.
std::optional<std::string> CanonicalFolder(const char* folder) {
    const std::string native = Vex::FileOps::ResolveNativePath(folder);
    if (native.empty()) return std::nullopt;
    return Vex::FileOps::CanonicalPath(native);
}

// True when `inner` (canonical) lies strictly inside `outer` (canonical).
bool StrictlyInside(const std::string& inner, const std::string& outer) {
    // The root already ends in the separator, so the general test below, which looks for one
    // behind `outer`, would not fit it.
    if (outer == "/") return inner.size() > 1 && inner[0] == '/';
    // The separator test keeps siblings out: "/t/asset-old" begins with "/t/asset", but the
    // character behind that prefix is '-', not '/'. The size test also refuses the folder itself.
    return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

bool ReadFolderLevel(ACSChunkRef& out, const Vex::PString& root, const char* folder, const char* compression,
                     ResultsLog& log, bool skipBadExtensions, int depth) {
    // Made a container before anything can fail, so the caller has a tree to attach even when the
    // folder cannot be listed.
    out.MakeContainer();
    std::vector<Vex::FindEntry> entries;
    Vex::FilePath pattern(folder);
    pattern.AddPath("*");
    // The depth test comes first, so a folder that is too deep is never listed; it is reported
    // like an unreadable one and ends the recursion there.
    const bool listed = depth <= kSoupMaxDepth && pattern.IsValid() &&
                        (root.IsEmpty() ? Vex::FileOps::Find(pattern.View(), entries)
                                        : Vex::FileOps::Find(root.View(), pattern.View(), entries));
    if (!listed) {
        LogKey(log, 3, "$qdb_package_folder_read_err", {{"folder_path", folder}});
        return false;
    }
    bool ok = true;
    for (const Vex::FindEntry& entry : entries) {
        // These two are passed over ahead of the name rule, so they are not reported as refused
        // names.
        if (entry.name == "." || entry.name == "..") continue;
        const Vex::PString name(entry.name);
        if (!IsValidPackageFileName(entry.name)) {
            LogKey(log, 3, "$qdb_package_file_bad_name", {{"file_name", entry.name}});
            ok = false;
            continue;
        }
        const std::string path = JoinPath(folder, entry.name);
        // Tested before isFolder and before any file is opened, so neither a linked folder nor a
        // linked file gets as far as being read.
        if (entry.isLink) {
            // Never followed: what a link points at is no part of the asset's folder.
            LogKey(log, 3, "$qdb_package_file_read_err", {{"file_path", path}});
            ok = false;
            continue;
        }
        if (entry.isFolder) {
            ACSChunkRef child;
            if (!ReadFolderLevel(child, root, path.c_str(), compression, log, skipBadExtensions, depth + 1)) ok = false;
            // Attached even when something below failed: the parts that could be read stay in the
            // tree, and `ok` carries the failure upwards.
            out.SetChild(name, child);
            continue;
        }
        if (IsIgnoredPackageFile(entry.name)) continue;
        if (IsPackageFileExtension(entry.name)) {
            ACSChunkRef file;
            if (ReadPackageFile(file, root, path.c_str(), compression, log)) {
                out.SetChild(name, file);
            } else {
                ok = false;
            }
            continue;
        }
        if (skipBadExtensions) continue;
        // Logged at severity 2, where the other failures here have 3, yet it makes the read fail
        // all the same.
        LogKey(log, 2, "$qdb_package_file_bad_ext", {{"file_name", path}});
        ok = false;
    }
    return ok;
}

Vex::String WriteTreeLevel(const ACSChunkRef& files, const char* folder, const char* compression,
                           const std::string& canonicalTarget, int depth) {
    Vex::String failure;
    const uint32_t count = files.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        Vex::PString name;
        ACSChunkRef child = files ? files->GetChildAt(i, name) : ACSChunkRef();
        // A refused name is skipped before the kind is looked at and sets no failure, so a tree
        // with nothing but refused names still gives the empty text.
        if (!IsValidPackageFileName(name.View())) continue;
        // A missing child is taken as an empty chunk, which ends in the unknown data type branch
        // below.
        const ChunkKind kind = child ? child->GetKind() : kChunkEmpty;
        const std::string path = JoinPath(folder, name.View());
        if (kind == kChunkContainer) {
            if (!IsSafeRelativePath(name.View())) continue;
            // The folder of the tree's top has depth 0. A child that would lie deeper than
            // kSoupMaxDepth is not made, and its whole subtree is left out.
            if (path.empty() || depth + 1 > kSoupMaxDepth || !Vex::FileOps::Md(path)) {
                failure = kPackageWriteError;
                continue;
            }
            // An entry already there may be a link; what it resolves to must still lie inside.
            const std::optional<std::string> canonical = CanonicalFolder(path.c_str());
            // Tested after Md and before the descent, so no file is written through a folder that
            // resolves elsewhere. The comparison is with the top target, not with the parent
            // folder.
            if (!canonical || !StrictlyInside(*canonical, canonicalTarget)) {
                failure = kPackageWriteError;
                continue;
            }
            Vex::String inner = WriteTreeLevel(child, path.c_str(), compression, canonicalTarget, depth + 1);
            if (!inner.empty()) failure = std::move(inner);
        } else if (kind == kChunkRaw) {
            // Skipped without a failure, unlike in the reader, where such a file fails the read
            // unless skipBadExtensions is set.
            if (!IsPackageFileExtension(name.View())) continue;
            if (path.empty()) {
                failure = kPackageWriteError;
                continue;
            }
            Vex::String error = WritePackageFile(child, path.c_str(), compression);
            if (!error.empty()) failure = std::move(error);
        } else {
            failure = kPackageUnknownDataType;
        }
    }
    return failure;
}

void RemoveGeneratedTexturesAt(ACSChunkRef& folder, int depth) {
    const uint32_t count = folder.GetChildCount();
    std::unordered_set<std::string> folded;
    // The lowered names of the whole folder are gathered first, so a texture finds its source
    // wherever the two stand in the order.
    for (uint32_t i = 0; i < count; ++i) folded.insert(Vex::AsciiLowered(folder.GetChildName(i).View()));
    std::vector<ACSChunkRef> generated;
    for (uint32_t i = count; i-- > 0;) {
        Vex::PString name;
        ACSChunkRef child = folder->GetChildAt(i, name);
        if (!child) continue;
        if (child->GetKind() == kChunkContainer) {
            // The child reference shares its chunk with the tree, so removals made below show in
            // the tree without setting the child again.
            if (depth < kSoupMaxDepth) RemoveGeneratedTexturesAt(child, depth + 1);
            continue;
        }
        const std::string lower = Vex::AsciiLowered(name.View());
        // "y.TEXTURE" is lowered to "y.texture" and dropped when "y.texture.txt" is among the
        // names; "lone.texture" without such a neighbour stays.
        if (lower.ends_with(".texture") && folded.count(lower + ".txt")) generated.push_back(child);
    }
    // Removal waits until the walk is over, because taking a child out earlier would shift
    // positions still to be visited.
    for (const ACSChunkRef& chunk : generated) folder.RemoveChildChunk(chunk);
}

} // namespace

bool ReadPackageFile(ACSChunkRef& out, const Vex::PString& root, const char* path, const char* compression,
                     ResultsLog& log) {
    // Inside a named root the file is looked up there; an archive root has nothing to open.
    Vex::File file;
    const uint32_t mode = root.IsEmpty() ? Vex::File::ModePlain : Vex::File::ModeContainer;
    if (file.Open(root.IsEmpty() ? nullptr : root.c_str(), path, mode) != 0) {
        LogKey(log, 3, "$qdb_package_file_read_err", {{"file_path", path}});
        return false;
    }
    const bool stored = IsStored(compression);
    // Tested after the open, so a missing file gives a read error even when the compression is
    // unknown as well.
    if (!stored && !IsLzss(compression)) {
        LogKey(log, 3, "$qdb_package_unknown_compression", {{"file_path", path}, {"comp_type", compression}});
        return false;
    }
    const int64_t size = file.Size();
    // A payload is at most 2^31 - 1 bytes, and the compressed form needs 5 bytes more.
    const int64_t limit = std::numeric_limits<int32_t>::max() - (stored ? 0 : 5);
    if (size < 0 || size > limit) {
        LogKey(log, 3, "$qdb_package_file_too_large", {{"file_path", path}});
        return false;
    }
    try {
        if (stored) {
            uint8_t* bytes = nullptr;
            // The chunk's own buffer is filled directly, so a stored file needs no second copy in
            // memory.
            ACSRawDataRef payload = MakeRawDataBuffer(static_cast<int32_t>(size), bytes);
            if (size > 0 && !ReadAll(file, bytes, size)) {
                LogKey(log, 3, "$qdb_package_file_read_err", {{"file_path", path}});
                return false;
            }
            // `out` is assigned here and in the packed branch, both after the last step that can
            // fail, so a false return leaves the caller's reference as it was.
            out = CreateTagChunk(kChunkRaw, payload);
            return true;
        }
        std::vector<uint8_t> plain(static_cast<size_t>(size));
        if (size > 0 && !ReadAll(file, plain.data(), size)) {
            LogKey(log, 3, "$qdb_package_file_read_err", {{"file_path", path}});
            return false;
        }
        // Room for the stored form (a header byte and the bytes) behind the length word.
        std::vector<uint8_t> packed(static_cast<size_t>(size) + 5);
        Vex::LZSSCompress coder;
        // The coder may use size + 1 bytes, enough for its stored form. A file of 70000 bytes that
        // does not shrink gives a stream of 70001 and a payload of 70005.
        const size_t streamLength =
            coder.CompressBlock(packed.data() + 4, static_cast<size_t>(size) + 1, plain.data(),
                                static_cast<size_t>(size), kCompressionLevel);
        if (streamLength == 0) {
            LogKey(log, 3, "$qdb_package_file_too_large", {{"file_path", path}});
            return false;
        }
        StoreLE32(packed.data(), static_cast<uint32_t>(size));
        out = CreateTagChunk(kChunkRaw, MakeRawDataCopy(static_cast<int32_t>(4 + streamLength), packed.data()));
        return true;
    } catch (const std::bad_alloc&) {
        LogKey(log, 3, "$qdb_package_file_too_large", {{"file_path", path}});
        return false;
    }
}

bool ReadFolderFiles(ACSChunkRef& out, const Vex::PString& root, const char* folder, const char* compression,
                     ResultsLog& log, bool skipBadExtensions) {
    return ReadFolderLevel(out, root, folder ? folder : "", compression, log, skipBadExtensions, 0);
}

Vex::String WritePackageFile(const ACSChunkRef& file, const char* path, const char* compression) {
    Vex::AtomicFileWrite write;
    // Begin opens a temporary file; the target is replaced at Commit. Each return before that
    // drops the temporary file and leaves an older target untouched.
    if (!path || !write.Begin(path)) return kPackageWriteError;
    const uint8_t* data = file ? file->GetData() : nullptr;
    // A null chunk has size 0: stored, it writes an empty file; packed, it fails the length test
    // below.
    const int64_t size = file ? std::max<int32_t>(file->GetSize(), 0) : 0;
    if (IsStored(compression)) {
        if (size > 0 && !write.Write(data, static_cast<size_t>(size))) return kPackageWriteError;
        return write.Commit() ? Vex::String() : Vex::String(kPackageWriteError);
    }
    // The length word is needed before the compression name matters, so a payload of two bytes
    // gives the decompress error even with an unknown compression.
    if (size < 4) return kPackageDecompressError;
    if (!IsLzss(compression)) return kPackageUnknownCompression;
    // The stream expands into the file to exactly its declared length, never beyond it.
    const uint32_t declared = LoadLE32(data);
    CappedFileSlave out(write, declared);
    Vex::MemorySlave in(data + 4, static_cast<size_t>(size - 4));
    Vex::LZSSCompress coder;
    const bool decoded = coder.Decompress(out, in, static_cast<uint64_t>(size - 4));
    // Asked first, because a failed disk write also makes the decoder fail and would otherwise be
    // reported as damaged data.
    if (out.WriteFailed()) return kPackageWriteError;
    // A stream that is too long is stopped by the cap and fails to decode; one that ends early is
    // caught by comparing the written length with the declared one.
    if (!decoded || out.Tell() != declared) return kPackageDecompressError;
    return write.Commit() ? Vex::String() : Vex::String(kPackageWriteError);
}

Vex::String WriteFilesTree(const ACSChunkRef& files, const char* folder, const char* compression) {
    if (!folder || !*folder || !Vex::FileOps::Md(folder)) return kPackageWriteError;
    // Resolved after Md, when the folder exists, so a link on the way to the target is already
    // followed in the path that subfolders are compared with.
    const std::optional<std::string> canonical = CanonicalFolder(folder);
    if (!canonical) return kPackageWriteError;
    return WriteTreeLevel(files, folder, compression, *canonical, 0);
}

void RemoveConfigFiles(ACSChunkRef& files) {
    std::vector<ACSChunkRef> configs;
    const uint32_t count = files.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        Vex::PString name;
        ACSChunkRef child = files->GetChildAt(i, name);
        if (Vex::AsciiEqualsNoCase(name.View(), "config.txt") || Vex::AsciiEqualsNoCase(name.View(), "config.chump"))
            configs.push_back(child);
    }
    // The matches are collected above and removed here, so the positions used in the loop stay
    // valid.
    for (const ACSChunkRef& chunk : configs) files.RemoveChildChunk(chunk);
}

void RemoveGeneratedTextures(ACSChunkRef& files) {
    // The guard is needed because the walk uses the reference as a pointer.
    if (files) RemoveGeneratedTexturesAt(files, 0);
}
