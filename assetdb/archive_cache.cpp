#include "assetdb/archive_cache.h"

#include "vex/base/file_system.h"

KorvalResourceDatabase::KorvalResourceDatabase(bool archive, const std::string& name, const std::string& folder)
    : name_(name) {
    std::string target = folder;
    if (!target.empty() && target.back() != '\\' && target.back() != '/') target.push_back('\\');
    target += name;
    target += archive ? ".ja" : "/";
    Vex::FileOps::Subst(name, target, !archive);
}

KorvalResourceDatabase::~KorvalResourceDatabase() { Vex::FileOps::Subst(name_); }

bool KorvalResourceDatabase::Release() {
    if (count_.fetch_sub(1) == 1) {
        delete this;
        return true;
    }
    return false;
}

KorvalResourceDatabase* ArchiveCache::Open(const std::string& name, const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
    if (Vex::FileOps::Exists(base + name + ".ja")) return new KorvalResourceDatabase(true, name, folder);
    if (Vex::FileOps::Exists(base + name)) return new KorvalResourceDatabase(false, name, folder);
    return nullptr;
}

void ArchiveCache::Release(KorvalResourceDatabase* database) {
    if (database) database->Release();
}
