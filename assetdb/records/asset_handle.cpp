/*
 * Shares one counted block between copies of a handle and answers for the record behind it.
 * Copying raises the count, Release lowers it and empties the handle, and assignment does both.
 * GetKuid and GetPath read the record through the block without owning it, so the record must
 * still exist when they are called.
 */
#include "assetdb/records/asset_handle.h"

#include "assetdb/records/asset_record.h"

QDBAssetHandle::QDBAssetHandle(QDBAssetRecord* record, bool editing)
    : block_(new Block), editing_(editing ? 1 : 0) {
    block_->record = record;
}

QDBAssetHandle::QDBAssetHandle(const QDBAssetHandle& other) : block_(other.block_), editing_(other.editing_) {
    if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
}

QDBAssetHandle& QDBAssetHandle::operator=(const QDBAssetHandle& other) {
    // Raise the new block first, so assigning a handle to itself keeps its block.
    if (other.block_) other.block_->count.fetch_add(1, std::memory_order_relaxed);
    // Both members are copied before Release clears this handle, because other may be this same
    // handle.
    Block* const newBlock = other.block_;
    const uint8_t newEditing = other.editing_;
    Release();
    block_ = newBlock;
    editing_ = newEditing;
    return *this;
}

void QDBAssetHandle::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last share.
    if (block_ && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
    editing_ = 0;
}

KUID QDBAssetHandle::GetKuid() const {
    const QDBAssetRecord* record = GetRecord();
    return record ? record->kuid : KUID::Null;
}

bool QDBAssetHandle::GetPath(Vex::PString& root, Vex::String& path) const {
    root = Vex::PString();
    path.clear();
    const QDBAssetRecord* record = GetRecord();
    if (!record) return false;
    if (editing_) {
        if (record->editingPath.empty()) return false;
        record->GetEditingFolder(root, path);
        return true;
    }
    if (!record->privilegeFlags.Test(kPrivPermitCommit) && !record->archivePath.empty()) {
        record->GetArchiveLocation(root, path);
    } else if (!record->localPath.empty()) {
        record->GetLocalFolder(root, path);
    } else if (!record->archivePath.empty()) {
        record->GetArchiveLocation(root, path);
    } else {
        return false;
    }
    return true;
}
