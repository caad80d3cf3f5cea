/*
 * Hands the texture conversion an open and a release function that both go through the archive
 * cache.
 */
#include "assetdb/archives/texture_archive_registration.h"

#include "assetdb/archive_cache.h"
#include "media/texture/texture_archive_access.h"

namespace {

Vex::ResourceDatabase* OpenThroughCache(const Vex::PString& name, const char* folder) {
    // A null folder becomes an empty one, because a string_view must not be built from a null
    // pointer.
    return ArchiveCache::Open(name, folder ? folder : "");
}

void ReleaseThroughCache(Vex::ResourceDatabase* database) {
    // Only databases of the cache are handed out above.
    ArchiveCache::Release(dynamic_cast<KorvalResourceDatabase*>(database));
}

} // namespace

void RegisterArchiveCacheForTextures() {
    TextureArchiveAccess access;
    access.open = &OpenThroughCache;
    access.release = &ReleaseThroughCache;
    SetTextureArchiveAccess(access);
}
