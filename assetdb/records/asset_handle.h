#pragma once
// QDBAssetHandle: the counted handle through which a command reaches an asset's folder. It
// points at a shared block {count, record} and carries an editing flag (the handle stands
// for the asset's editing folder). Copies share the block; the last release frees the block,
// never the record. An empty handle has no block; a valid one's block points at a record.
#include <atomic>
#include <cstdint>

#include "core/kuid/kuid.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class QDBAssetRecord;

class QDBAssetHandle {
public:
    QDBAssetHandle() = default;
    // A new block for the record, counted once.
    QDBAssetHandle(QDBAssetRecord* record, bool editing);
    QDBAssetHandle(const QDBAssetHandle& other);
    QDBAssetHandle& operator=(const QDBAssetHandle& other);
    ~QDBAssetHandle() { Release(); }

    // Drops this handle's share; the handle is empty afterwards.
    void Release();
    bool IsValid() const { return block_ && block_->record; }
    bool IsEditing() const { return editing_ != 0; }
    QDBAssetRecord* GetRecord() const { return block_ ? block_->record : nullptr; }
    int32_t ShareCount() const { return block_ ? block_->count.load() : 0; }

    // The record's KUID; the null KUID for an empty handle or a block without a record.
    KUID GetKuid() const;

    // The folder the handle stands for. Not editing: the archive location when the record
    // lacks permit-commit and has an archive path, else the local folder, else the archive
    // location. Editing: the editing folder. False, with a null root and an empty path, when
    // there is none.
    bool GetPath(Vex::PString& root, Vex::String& path) const;

private:
    struct Block {
        std::atomic<int32_t> count{1};
        QDBAssetRecord* record = nullptr;
    };

    Block* block_ = nullptr;
    uint8_t editing_ = 0;
};
