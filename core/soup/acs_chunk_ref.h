#pragma once
// The handle through which config code reads and writes chunk trees. Reads never fail: an
// absent, mistyped or unconvertible value gives the caller's default. An empty handle reads
// as an empty container, and the first write turns it into a new container. A setter
// removes the first child of its name and appends the new value at the end.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/soup/acs_chunk.h"
#include "core/kuid/kuid.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class ACSChunkRef : public RefPtr<ACSChunk> {
public:
    ACSChunkRef() = default;
    ACSChunkRef(const RefPtr<ACSChunk>& other) : RefPtr<ACSChunk>(other) {}
    ACSChunkRef(RefPtr<ACSChunk>&& other) noexcept : RefPtr<ACSChunk>(std::move(other)) {}
    template <class U>
    ACSChunkRef(const RefPtr<U>& other) : RefPtr<ACSChunk>(other) {}
    template <class U>
    ACSChunkRef(RefPtr<U>&& other) noexcept : RefPtr<ACSChunk>(std::move(other)) {}

    static ACSChunkRef Adopting(ACSChunk* chunk) { return RefPtr<ACSChunk>::Adopting(chunk); }
    static ACSChunkRef Sharing(ACSChunk* chunk) { return RefPtr<ACSChunk>::Sharing(chunk); }
    ACSChunkRef Copy() const { return *this; }

    // Queries; none changes the tree.
    // True for an empty handle, the null chunk, or a chunk of kind 0.
    bool IsEmpty() const;
    uint32_t GetChildCount() const;
    Vex::PString GetChildName(uint32_t index) const;
    // True when the child exists and its kind is not 0.
    bool HasChild(const Vex::PString& name) const;
    ChunkKind GetChildKind(const Vex::PString& name) const;
    // The child when it is a container, else an empty handle.
    ACSChunkRef GetContainer(const Vex::PString& name) const;
    ACSChunkRef GetContainerAt(uint32_t index) const;
    // The child's bytes, kept alive while the result lives.
    ACSRawDataRef GetChildData(const Vex::PString& name) const;
    int32_t GetInt(const Vex::PString& name, int32_t defaultValue) const;
    bool GetBool(const Vex::PString& name, bool defaultValue) const;
    float GetFloat(const Vex::PString& name, float defaultValue) const;
    // Fills `out` with the child read as floats; false (and `out` emptied) when there are none.
    bool GetFloats(const Vex::PString& name, std::vector<float>& out) const;
    KUID GetKUID(const Vex::PString& name, const KUID& defaultValue) const;
    // The child read as text, bounded by its payload; empty when absent or not convertible.
    Vex::String GetString(const Vex::PString& name) const;
    // The first of the names "0", "1", ... that HasChild rejects.
    Vex::PString NextFreeIndexName() const;

    // Changes.
    void MakeContainer();
    ACSChunkRef AsContainer();
    void SetInt(const Vex::PString& name, int32_t value);
    void SetBool(const Vex::PString& name, bool value);
    void SetFloat(const Vex::PString& name, float value);
    // An empty list removes the child and adds nothing.
    void SetFloats(const Vex::PString& name, const std::vector<float>& values);
    // The text and a NUL; the empty text gives a text child without bytes.
    void SetString(const Vex::PString& name, std::string_view text);
    void SetKUID(const Vex::PString& name, const KUID& kuid);
    void SetEmpty(const Vex::PString& name);
    // Shares the sub-tree. An empty `child` first becomes a new empty container, which the
    // caller's handle then holds as well.
    void SetChild(const Vex::PString& name, ACSChunkRef& child);
    void RemoveChild(const Vex::PString& name);
    void RemoveChildChunk(const ACSChunkRef& chunk);

    // A new container filled with a structural copy of `source` (values share its bytes).
    void AssignCopyOf(const ACSChunkRef& source);

private:
    // Looks the child up; empty when the handle is empty.
    ACSChunkRef Lookup(const Vex::PString& name) const;
    // The child converted to `kind`; empty when absent, kind 0 or not convertible.
    ACSRawDataRef ReadAs(const Vex::PString& name, ChunkKind kind) const;
    // Calls use(bytes, size) with the child's bytes read as `kind` (in place when the child
    // already is of that kind); false, without a call, when there are none.
    template <class Use>
    bool ReadBytesAs(const Vex::PString& name, ChunkKind kind, Use use) const;
    void Store(const Vex::PString& name, ChunkKind kind, const ACSRawDataRef& payload);
};

// The chunk when it is a real chunk of a kind other than 0, else an empty handle.
ACSChunkRef ChunkOrNull(ACSChunkRef chunk);

// Makes `destination` a structural copy of `source`: new nodes, value bytes shared with the
// source. Children are fetched by name, so a repeated name copies its first child each time.
void CopySoupTree(ACSChunk* destination, ACSChunk* source);

// Prints the tree in the text form, then a line end, to standard output.
void PrintSoup(const ACSChunkRef& tree);
