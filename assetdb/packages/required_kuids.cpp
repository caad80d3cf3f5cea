/*
 * Collects the config's KUIDs into a scratch list, then filters them into the caller's set.
 */
#include "assetdb/packages/required_kuids.h"

// Stand-in: see the header.
void CollectRequiredKuids(const KUID& kuid, const ACSChunkRef& config, KUIDList& set) {
    KUIDList work;
    CollectSoupKUIDs(config, work);
    KUIDList excluded;
    ReadKUIDListSoup(config.GetContainer(Vex::PString("obsolete-table")), excluded);
    for (const KUID& k : work) {
        // Testing the growing set also drops repeats within work.
        if (k == kuid || excluded.Contains(k) || set.Contains(k)) continue;
        set.PushBack(k);
    }
}
