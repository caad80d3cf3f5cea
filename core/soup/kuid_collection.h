#pragma once
// KUID lists taken from config trees, and the plain list soup: a container whose children
// "0", "1", "2", ... each hold one KUID. The tree arguments are counted references that the
// walkers release. The walkers never fail: unparsable texts and null KUIDs are skipped, and
// a KUID already in the list is not added again.
#include "core/soup/acs_chunk_ref.h"
#include "core/containers/block_list.h"
#include "core/kuid/kuid.h"

// In order of first appearance.
using KUIDList = BlockList<KUID, 128>;

// Every KUID the tree mentions: KUID values, and texts that parse strictly as a KUID, in
// child order with a container's KUIDs before those of the next child.
void CollectSoupKUIDs(ACSChunkRef tree, KUIDList& list);

// The KUID value of every child (texts in any form the lenient parse takes count too).
void ReadKUIDListSoup(ACSChunkRef tree, KUIDList& list);

// A list soup of the non-null KUIDs of the list; a list without any leaves `out` empty.
void MakeKUIDListSoup(ACSChunkRef& out, const KUIDList& list);
