#pragma once
// The binary "ACS$" form of a chunk tree. Writing walks any tree through the chunk
// interface. Reading keeps the whole body and hands out read-only views of it (containers
// and values) that decode records only when asked and borrow the body's bytes. Children
// added to or removed from a view are recorded beside the body in an overlay, shared by
// every view of the same container, so a loaded file can be edited and written out again
// without copying it first.
//
// File: "ACS$", u32 version (1 written; 0 and 1 read), u32 reserved, u32 body size, body.
// Record: u32 rest length, u8 name length L (with its NUL; 0 for no name), the name, u8 type,
// payload. A container's payload is its children's records.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/soup/acs_chunk_ref.h"

class TStream;

// Record types.
enum : uint8_t {
    kSoupContainer = 0,
    kSoupInts = 1,
    kSoupFloats = 2,
    kSoupText = 3,
    kSoupRaw = 4,
    kSoupEmpty = 5,
    kSoupAlignedRaw = 12,   // read only: raw bytes from the next 16-byte boundary of the body
    kSoupKUID = 13,
};

constexpr uint32_t kSoupMagic = 0x24534341u;   // "ACS$"
// Containers nest at most this deep below the root; deeper files are invalid and deeper
// trees are not written.
constexpr int kSoupMaxDepth = 256;

// Writes the whole file. False when the tree cannot be written whole (a name of 255 bytes or
// more, nesting deeper than kSoupMaxDepth) or the stream failed; the caller must then not
// keep what was written.
bool WriteBinarySoup(const ACSChunkRef& tree, TStream& stream);
bool WriteSoupRecords(ACSChunk* container, TStream& stream, int depth = 0);
bool WriteSoupRecord(ACSChunk* child, const Vex::PString& name, TStream& stream, int depth = 0);

// True when the records of the range are well formed: every rest length covers its name
// (which holds its NUL) and type byte and stays inside the range, and containers nest at
// most kSoupMaxDepth deep. Up to 5 stray bytes after the last record are allowed.
bool ValidateSoupRecords(const uint8_t* range, uint32_t length, int depth = 0);

class ACSFile : public Vex::ReferenceCount {
public:
    virtual bool Read(TStream& stream) = 0;
    // A hook of the file interface that no file kind of the program uses.
    virtual void Configure(void* /*argument*/) {}
    virtual ACSChunkRef GetRoot() = 0;
};

// One edit of a loaded file: an added child (key 0) or a removed record (key = the record's
// payload offset in the body), in the container whose records start at `soupStart`.
struct SoupOverlayEntry {
    bool used = false;
    uint32_t key = 0;
    uint32_t soupStart = 0;
    ACSChunkRef chunk;    // the added child; empty in a removal
    Vex::PString name;    // the added child's name; empty in a removal
};

class TDBBinaryFile : public ACSFile {
public:
    TDBBinaryFile();
    ~TDBBinaryFile() override;

    // Reads the header and the body. False (and no body) for a bad magic, a body size of 0
    // or less, a body past the end of the stream, a short read or malformed records. A
    // version-0 file whose texts need re-coding from the ANSI code page is turned into a
    // plain tree at once, since re-coded texts are copies that views cannot edit. A file
    // whose body may still be in use by views (it has other references) is not read again.
    bool Read(TStream& stream) override;
    // A new view of the whole body (all views share the overlay), or the materialised tree
    // of a re-coded version-0 file; the null chunk without a body or for a version other
    // than 0 and 1.
    ACSChunkRef GetRoot() override;

    int32_t GetVersion() const { return version_; }
    int32_t GetBodySize() const { return static_cast<int32_t>(bodySize_); }
    bool HasOverlay() const { return hasOverlay_; }
    // The overlay list as it stands: entries keep their places, freed ones are reused.
    size_t GetOverlaySize() const { return overlay_.size(); }
    const SoupOverlayEntry& GetOverlayEntry(size_t index) const { return overlay_[index]; }

private:
    friend class TDBBinarySoup;
    struct Record;
    struct Container;

    void FreeBody();
    Container& ContainerOf(uint32_t start, uint32_t length);
    void BuildNameIndex(Container& c);
    ACSChunkRef MakeChunk(const Record& record);
    ACSChunkRef Materialise(uint32_t start, uint32_t length);
    uint32_t StoreEntry(SoupOverlayEntry entry);

    // Operations of the container views, under the file's lock.
    uint32_t ChildCount(uint32_t start, uint32_t length);
    Vex::PString ChildName(uint32_t start, uint32_t length, uint32_t index);
    ACSChunkRef Child(uint32_t start, uint32_t length, std::string_view bytes, const Vex::PString* name);
    void AddChild(uint32_t start, uint32_t length, const Vex::PString& name, ACSChunkRef chunk);
    void RemoveChild(uint32_t start, uint32_t length, ACSChunkRef chunk);

    int32_t version_ = 0;
    uint32_t bodySize_ = 0;
    uint8_t* body_ = nullptr;   // 16-byte aligned, owned
    ACSChunkRef materialised_;
    bool hasOverlay_ = false;

    std::recursive_mutex lock_;   // the views decode lazily, so reads change caches too
    std::deque<SoupOverlayEntry> overlay_;
    std::set<uint32_t> freeEntries_;
    std::map<std::pair<uint32_t, const ACSChunk*>, uint32_t> addedEntries_;
    std::unordered_map<uint32_t, std::unique_ptr<Container>> containers_;
};

// A read-only view of one container of a loaded file; its identity is its record range.
class TDBBinarySoup : public ACSChunk {
public:
    TDBBinarySoup(const RefPtr<TDBBinaryFile>& file, uint32_t start, uint32_t length)
        : file_(file), start_(start), length_(length) {}

    ACSChunkRef GetChild(const Vex::PString& name) override;
    ACSChunkRef GetChild(const char* name) override;
    uint32_t GetChildCount() override;
    Vex::PString GetChildName(uint32_t index) override;
    void AddChild(const Vex::PString& name, ACSChunkRef chunk) override;
    void RemoveChild(ACSChunkRef chunk) override;
    ACSChunkRef CreateChild(ChunkKind kind, const ACSRawDataRef& payload) override;
    ChunkKind GetKind() override { return kChunkContainer; }

    TDBBinaryFile* GetFile() const { return file_.Get(); }
    uint32_t GetRangeStart() const { return start_; }

private:
    RefPtr<TDBBinaryFile> file_;
    uint32_t start_;
    uint32_t length_;
};

// A read-only view of one value of a loaded file. Values are replaced by removing and
// adding children, so SetData does nothing.
class TDBDataChunk : public ACSChunk {
public:
    TDBDataChunk(const RefPtr<TDBBinaryFile>& file, ChunkKind kind, const uint8_t* bytes, uint32_t size,
                 uint32_t payloadOffset);

    const uint8_t* GetData() override { return bytes_; }
    int32_t GetSize() override { return size_; }
    ChunkKind GetKind() override { return kind_; }

    TDBBinaryFile* GetFile() const { return file_.Get(); }
    uint32_t GetPayloadOffset() const { return payloadOffset_; }

private:
    RefPtr<TDBBinaryFile> file_;
    const uint8_t* bytes_;   // in the body, which file_ keeps alive; null when there are none
    int32_t size_;
    ChunkKind kind_;
    uint32_t payloadOffset_;
};
