/*
 * Drives a resource's lifetime and its load on demand. The first Lock fetches the source file
 * through the database, passes the bytes to the virtual loader and then runs LoadComplete.
 * SetSourceFile has to come before that Lock, because the file name and text flag pick what is
 * read and which loader gets it.
 */
#include "vex/assets/resource.h"

#include "vex/assets/resource_database.h"

namespace Vex {

Resource::Resource(std::string name, ResourceDatabase* database, std::string ownerName)
    : name_(std::move(name)), ownerName_(std::move(ownerName)), database_(database) {}

Resource::~Resource() = default;

void Resource::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void Resource::SetSourceFile(std::string fileName, bool text) {
    sourceFile_ = std::move(fileName);
    text_ = text;
}

int Resource::Lock() {
    if (!loaded_) {
        std::vector<uint8_t> bytes;
        if (!database_ || !database_->ReadFile(sourceFile_, bytes)) return 2;
        const int result =
            text_ ? LoadTxt(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) : Load(bytes);
        if (result != 0) return result;
        // loaded_ is set only after this step, so a failure here makes the next Lock read the file
        // again.
        if (const int complete = LoadComplete(); complete != 0) return complete;
        loaded_ = true;
    }
    ++lockCount_;
    return 0;
}

void Resource::Unlock() {
    if (lockCount_ > 0) --lockCount_;
}

int Resource::Load(const std::vector<uint8_t>&) { return 1; }

int Resource::LoadTxt(std::string_view) { return 1; }

} // namespace Vex
