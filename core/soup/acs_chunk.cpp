#include "core/soup/acs_chunk.h"

#include "core/soup/acs_chunk_ref.h"
#include "core/soup/db_tags.h"

namespace {

ACSChunk* NullChunkObject() {
    // The holder's own reference is dropped at exit; users still holding the null chunk
    // keep it alive until they let go.
    static const ACSChunkRef holder = ACSChunkRef::Adopting(new ACSChunk);
    return holder.Get();
}

} // namespace

ACSChunkRef GetNullChunk() { return ACSChunkRef::Sharing(NullChunkObject()); }

bool IsNullChunk(const ACSChunk* chunk) { return chunk != nullptr && chunk == NullChunkObject(); }

ACSRawDataRef GetChunkRawData(ACSChunk* chunk) {
    if (!chunk) return {};
    // An editable value shares its payload itself: a view owned by the value would keep the
    // value alive but not the bytes it held when the view was taken, and a later SetData on
    // it would free them under the view.
    if (auto* tag = dynamic_cast<TDBDataTag*>(chunk)) return tag->GetPayload();
    return MakeRawDataView(chunk->GetSize(), chunk->GetData(), RefPtr<Vex::ReferenceCount>::Sharing(chunk));
}

ACSChunkRef ACSChunk::GetChild(const Vex::PString&) { return GetNullChunk(); }
ACSChunkRef ACSChunk::GetChild(const char*) { return GetNullChunk(); }
uint32_t ACSChunk::GetChildCount() { return 0; }
Vex::PString ACSChunk::GetChildName(uint32_t) { return {}; }
ACSChunkRef ACSChunk::GetChildAt(uint32_t index, Vex::PString& name) {
    name = GetChildName(index);
    return GetChild(name);
}
void ACSChunk::SortChildren() {}
void ACSChunk::SwapChildren(ACSChunkRef, ACSChunkRef) {}
void ACSChunk::AddChild(const Vex::PString&, ACSChunkRef) {}
void ACSChunk::RemoveChild(ACSChunkRef) {}
ACSChunkRef ACSChunk::CreateChild(ChunkKind, const ACSRawDataRef&) { return GetNullChunk(); }
const uint8_t* ACSChunk::GetData() { return nullptr; }
int32_t ACSChunk::GetSize() { return 0; }
ChunkKind ACSChunk::GetKind() { return kChunkEmpty; }
void ACSChunk::SetData(ChunkKind, const ACSRawDataRef&) {}
