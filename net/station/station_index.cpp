/*
 * Holds the registered index in a non-owning atomic pointer; the release store publishes the
 * object's earlier setup to acquiring readers.
 */
#include "net/station/station_index.h"

#include <atomic>

namespace {
std::atomic<DownloadStationIndex*> g_index{nullptr};
}

DownloadStationIndex* GetDownloadStationIndex() { return g_index.load(std::memory_order_acquire); }
void SetDownloadStationIndex(DownloadStationIndex* index) { g_index.store(index, std::memory_order_release); }
