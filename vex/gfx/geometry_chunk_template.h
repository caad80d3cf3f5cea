/*
 * Keeps a chunk's vertex array in memory together with the static display buffers made from it.
 * InitializeBuffers creates whichever buffers are missing and either uploads at once or marks the
 * data dirty; LoadBuffers refills buffers that already exist. Duplicating or resizing swaps in a
 * new block, drops this chunk's reference to the old one and, through RebuildVertexBuffer,
 * replaces an existing vertex buffer. AppendChunk goes through the virtual ResizeVertexArray and
 * GetItemArray, which is how the Nml form gets its normals grown. A pointer into a block has to be
 * fetched again after such a swap.
 */
#pragma once
// Geometry chunks whose vertices are one packed array of a fixed format, held in a counted
// block shared between a chunk and its copies until one of them duplicates its own; the Nml
// form keeps the normals in a second block of the same kind.
//
// Flag bits: 0x10000 the chunk has no static vertex buffer, 0x100 no static index buffer.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "vex/gfx/display.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/vertex_type.h"

namespace Vex {

// A counted block of elements: {reference count, element count, bytes}.
class SharedBlock {
public:
    // The count is widened before the multiplication, so the byte size is not computed in 32 bits.
    // Three 12-byte elements give 36 zeroed bytes. The element size itself is not stored, so users
    // of the block must agree on it.
    SharedBlock(uint32_t count, uint32_t elementSize) : count_(count), bytes_(size_t{count} * elementSize, 0) {}
    // The caller owns the first reference. Blocks must come from the heap, since Release ends in
    // delete.
    static SharedBlock* Create(uint32_t count, uint32_t elementSize) { return new SharedBlock(count, elementSize); }
    // Relaxed order is enough because the caller already holds a reference that keeps the block
    // alive.
    void AddReference() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
        // The acquire-release order makes writes by the other holders visible before the bytes are
        // freed.
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t GetReferenceCount() const { return refs_.load(std::memory_order_acquire); }
    uint32_t Count() const { return count_; }
    uint8_t* Data() { return bytes_.data(); }

private:
    std::atomic<int32_t> refs_{1};
    uint32_t count_;
    std::vector<uint8_t> bytes_;
};

class GeometryChunkSingleStream : public GeometryChunk {
protected:
    using GeometryChunk::GeometryChunk;
};

// Vertex must supply kTypeId and vertexItemOffset, a table of {offset, size} pairs indexed by
// item. Its elements are copied with memcpy and start as zero bytes, so it has to be a plain
// layout without constructors that matter.
template <class Vertex, class Base = GeometryChunkSingleStream>
class GeometryChunkTemplate : public Base {
public:
    GeometryChunkTemplate(uint32_t vertices, uint32_t faces, uint32_t indices, uint32_t faceNormals, uint32_t flags)
        : Base({vertices, faces, indices, faceNormals}, flags), block_(SharedBlock::Create(vertices, sizeof(Vertex))) {}
    ~GeometryChunkTemplate() override {
        if (block_) block_->Release();
    }

    // The sized form shares nothing: it carries over the flags and gets a zeroed block of its own,
    // while the form without arguments goes through the copy constructor.
    virtual GeometryChunkTemplate* CreateInstance(uint32_t vertices, uint32_t faces, uint32_t indices, uint32_t faceNormals) const {
        return new GeometryChunkTemplate(vertices, faces, indices, faceNormals, this->GetFlags());
    }
    // A copy that shares the vertex block.
    virtual GeometryChunkTemplate* CreateInstance() const { return new GeometryChunkTemplate(*this); }

    static constexpr uint32_t GetVertexSize() { return sizeof(Vertex); }
    static constexpr uint32_t GetVertexTypeID() { return Vertex::kTypeId; }
    // Zero stands for "not assigned yet", so the id is stored on the first call. InitializeBuffers
    // treats a zero result as failure.
    uint32_t AssignVertexType(Display*) {
        if (!vertexType_) vertexType_ = Vertex::kTypeId;
        return vertexType_;
    }
    Vertex* GetVertexArray() { return block_ ? reinterpret_cast<Vertex*>(block_->Data()) : nullptr; }
    SharedBlock* GetVertexBlock() const { return block_; }
    // Each item takes two table entries, offset then size: item 3 has its offset at index 6 and
    // its size at index 7. A negative result means there is no such item, which is also the answer
    // for an item beyond the table.
    int32_t GetItemOffset(uint32_t item) const {
        return item < kVertexItemTypes ? Vertex::vertexItemOffset[2 * item] : -1;
    }

    uint32_t GetVertexBytes() const override { return sizeof(Vertex); }
    // The stride is the whole vertex and the pointer is the item inside vertex 0, so vertex v is
    // found at data + v * stride. An absent item gives an empty array, which callers must test
    // for.
    GeometryChunk::ItemArray GetItemArray(uint32_t item) override {
        const int32_t offset = GetItemOffset(item);
        if (offset < 0 || !block_) return {};
        return {sizeof(Vertex), block_->Data() + offset};
    }

    // Each half is skipped if its flag forbids the buffer or the buffer exists, so a repeated call
    // creates just what is missing. A failure in the index half leaves a vertex buffer made
    // earlier in the call in place.
    virtual bool InitializeBuffers(Display* display, bool upload) {
        if (!(this->GetFlags() & 0x10000) && !this->GetStaticVertexBuffer()) {
            if (!AssignVertexType(display)) return false;
            // The buffer is sized by capacity while the upload below covers the vertices in use.
            DisplayBuffer* buffer = display->CreateStaticBuffer(this->GetVertexCapacity() * GetVertexSize());
            if (!buffer) return false;
            if (upload) {
                if (!display->LoadBuffer(buffer, GetVertexArray(), this->GetVertexCount() * GetVertexSize())) {
                    // The buffer has not been handed to the chunk yet, so it must be released here
                    // or it would leak.
                    buffer->Release();
                    return false;
                }
                this->SetVertexDataDirty(false);
            } else {
                // The new buffer has no contents yet; the dirty mark records that an upload is
                // still due.
                this->SetVertexDataDirty(true);
            }
            this->SetStaticVertexBuffer(buffer);
        }
        if ((this->GetFlags() & 0x100) || this->GetStaticIndexBuffer()) return true;
        // Indices are 16-bit, hence two bytes each: 6 indices need 12 bytes.
        DisplayBuffer* buffer = display->CreateStaticBuffer(this->GetIndexCount() * 2);
        if (!buffer) return false;
        if (upload) {
            if (!display->LoadBuffer(buffer, this->GetIndexArray()->data(), this->GetIndexCount() * 2)) {
                buffer->Release();
                return false;
            }
            this->SetIndexDataDirty(false);
        } else {
            this->SetIndexDataDirty(true);
        }
        this->SetStaticIndexBuffer(buffer);
        return true;
    }

    // Uploads the vertices and indices into the existing buffers. The chunk's own buffer
    // references stay untouched on failure.
    virtual bool LoadBuffers(Display* display) {
        // A buffer that the flags call for but that was never created is an error here, so
        // InitializeBuffers has to come first. Vertices go before indices, and each dirty mark is
        // cleared after its own upload succeeds.
        if (!(this->GetFlags() & 0x10000)) {
            if (!this->GetStaticVertexBuffer()) return false;
            if (!display->LoadBuffer(this->GetStaticVertexBuffer(), GetVertexArray(), this->GetVertexCount() * GetVertexSize()))
                return false;
            this->SetVertexDataDirty(false);
        }
        if (this->GetFlags() & 0x100) return true;
        if (!this->GetStaticIndexBuffer()) return false;
        if (!display->LoadBuffer(this->GetStaticIndexBuffer(), this->GetIndexArray()->data(), this->GetIndexCount() * 2))
            return false;
        this->SetIndexDataDirty(false);
        return true;
    }

    // Ends the sharing for this chunk: the other holders keep the old block and its contents. The
    // copy length is the smaller of capacity and block count, so neither block is overrun.
    virtual bool DuplicateVertexArray(Display* display) {
        if (block_) {
            SharedBlock* own = SharedBlock::Create(this->GetVertexCapacity(), sizeof(Vertex));
            std::memcpy(own->Data(), block_->Data(), size_t{std::min(this->GetVertexCapacity(), block_->Count())} * sizeof(Vertex));
            block_->Release();
            block_ = own;
        }
        return RebuildVertexBuffer(display);
    }

    virtual bool DuplicateIndexArray(Display* display) {
        if (!this->GetStaticIndexBuffer()) return false;
        // InitializeBuffers skips a buffer that exists, so the old one has to be cleared first.
        // The replacement is left dirty, not uploaded.
        this->SetStaticIndexBuffer(nullptr);
        return InitializeBuffers(display, false);
    }

    // Keeps the first min(old, n) vertices; grown vertices are zero.
    virtual bool ResizeVertexArray(Display* display, uint32_t n) {
        const bool had = block_ != nullptr;
        SharedBlock* grown = SharedBlock::Create(n, sizeof(Vertex));
        if (block_) {
            std::memcpy(grown->Data(), block_->Data(), size_t{std::min(this->GetVertexCapacity(), n)} * sizeof(Vertex));
            block_->Release();
        }
        block_ = grown;
        // The capacity must be set before the rebuild, because InitializeBuffers takes the size of
        // the new buffer from it.
        this->SetVertexCapacity(n);
        this->SetVertexCount(n);
        return had ? RebuildVertexBuffer(display) : true;
    }

    // Appends the other chunk's vertices (every item of this format it has) and its indices,
    // moved by this chunk's vertex count; the vertex array grows through ResizeVertexArray.
    virtual bool AppendChunk(Display* display, GeometryChunk& other) {
        // Read before the resize, which sets the vertex count to base + added.
        const uint32_t base = this->GetVertexCount();
        const uint32_t added = other.GetVertexCount();
        if (!ResizeVertexArray(display, base + added)) return false;
        for (uint32_t item = 0; item < static_cast<uint32_t>(kVertexItemTypes); ++item) {
            const int32_t size = item < kVertexItemTypes ? Vertex::vertexItemOffset[2 * item + 1] : 0;
            // Fetched after the resize, since the earlier block may be gone. Going item by item
            // lets the two chunks have different strides; an item missing on either side is
            // skipped and stays zero in the new vertices.
            GeometryChunk::ItemArray dst = GetItemArray(item);
            GeometryChunk::ItemArray src = other.GetItemArray(item);
            if (!dst || !src || size <= 0) continue;
            for (uint32_t v = 0; v < added; ++v)
                std::memcpy(dst.data + size_t{base + v} * dst.stride, src.data + size_t{v} * src.stride, static_cast<size_t>(size));
        }
        std::vector<uint16_t>& mine = *this->GetIndexArray();
        const std::vector<uint16_t>& theirs = *other.GetIndexArray();
        // Trims or pads the list to the recorded index count, so the new indices start right
        // behind the ones in use.
        mine.resize(this->GetIndexCount());
        for (size_t i = 0; i < std::min<size_t>(theirs.size(), other.GetIndexCount()); ++i)
            mine.push_back(static_cast<uint16_t>(theirs[i] + base));
        this->SetIndexCount(static_cast<uint32_t>(mine.size()));
        return true;
    }

protected:
    // Copies the block pointer, not the vertices, and takes a reference for it. A write through
    // one holder shows in the others until one duplicates. The type id is not copied and starts at
    // zero.
    GeometryChunkTemplate(const GeometryChunkTemplate& other) : Base({0, 0, 0, 0}, 0), block_(other.block_) {
        this->InitInstance(other);
        if (block_) block_->AddReference();
    }

    // Without a static vertex buffer there is nothing to replace and the display is not touched,
    // so a null display is accepted in that case.
    bool RebuildVertexBuffer(Display* display) {
        if (!this->GetStaticVertexBuffer()) return true;
        this->SetStaticVertexBuffer(nullptr);
        return InitializeBuffers(display, false);
    }

    // One counted reference, released by the destructor or when the block is swapped.
    SharedBlock* block_;
    uint32_t vertexType_ = 0;
};

// The packed form with the normals in a separate block of 12-byte elements.
template <class Vertex, class Base = GeometryChunkSingleStream>
class GeometryChunkNmlTemplate : public GeometryChunkTemplate<Vertex, Base> {
    using Packed = GeometryChunkTemplate<Vertex, Base>;

public:
    GeometryChunkNmlTemplate(uint32_t vertices, uint32_t faces, uint32_t indices, uint32_t faceNormals, uint32_t flags)
        : Packed(vertices, faces, indices, faceNormals, flags), normals_(SharedBlock::Create(vertices, 12)) {}
    ~GeometryChunkNmlTemplate() override {
        if (normals_) normals_->Release();
    }

    GeometryChunkNmlTemplate* CreateInstance(uint32_t vertices, uint32_t faces, uint32_t indices, uint32_t faceNormals) const override {
        return new GeometryChunkNmlTemplate(vertices, faces, indices, faceNormals, this->GetFlags());
    }
    GeometryChunkNmlTemplate* CreateInstance() const override { return new GeometryChunkNmlTemplate(*this); }

    SharedBlock* GetNormalBlock() const { return normals_; }

    // Item 4 comes from the separate block with a stride of 12, whatever the vertex format says
    // about it.
    GeometryChunk::ItemArray GetItemArray(uint32_t item) override {
        if (item == 4) return normals_ ? GeometryChunk::ItemArray{12, normals_->Data()} : GeometryChunk::ItemArray{};
        return Packed::GetItemArray(item);
    }

    // The normals are duplicated even if the packed part reports failure, so both arrays stop
    // being shared together.
    bool DuplicateVertexArray(Display* display) override {
        const bool ok = Packed::DuplicateVertexArray(display);
        if (normals_) {
            SharedBlock* own = SharedBlock::Create(normals_->Count(), 12);
            std::memcpy(own->Data(), normals_->Data(), size_t{normals_->Count()} * 12);
            normals_->Release();
            normals_ = own;
        }
        return ok;
    }

    // The normals grow first, so both blocks have n elements even when the rebuild of the vertex
    // buffer fails.
    bool ResizeVertexArray(Display* display, uint32_t n) override {
        SharedBlock* grown = SharedBlock::Create(n, 12);
        if (normals_) {
            std::memcpy(grown->Data(), normals_->Data(), size_t{std::min(normals_->Count(), n)} * 12);
            normals_->Release();
        }
        normals_ = grown;
        return Packed::ResizeVertexArray(display, n);
    }

    // The packed append (which grows the normals through ResizeVertexArray), then the other
    // chunk's normals behind this chunk's own.
    bool AppendChunk(Display* display, GeometryChunk& other) override {
        // Taken before the packed append raises the count; it is the index of the first appended
        // normal.
        const uint32_t base = this->GetVertexCount();
        if (!Packed::AppendChunk(display, other)) return false;
        GeometryChunk::ItemArray src = other.GetItemArray(4);
        if (!src) return true;
        for (uint32_t v = 0; v < other.GetVertexCount(); ++v)
            std::memcpy(normals_->Data() + size_t{base + v} * 12, src.data + size_t{v} * src.stride, 12);
        return true;
    }

protected:
    GeometryChunkNmlTemplate(const GeometryChunkNmlTemplate& other) : Packed(other), normals_(other.normals_) {
        if (normals_) normals_->AddReference();
    }

    // One 12-byte normal per vertex, held by a counted reference of its own.
    SharedBlock* normals_;
};

} // namespace Vex
