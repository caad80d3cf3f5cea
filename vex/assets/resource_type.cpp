/*
 * Keeps the process-wide list of resource types and finds the one that serves a file name.
 * Construction adds a type and destruction removes it, under the same mutex that FindForName holds
 * while searching. The pointer it returns is used after that mutex is released, so a type must
 * outlive its callers' use of it.
 */
#include "vex/assets/resource_type.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Vex {
namespace {

std::mutex& RegistryLock() {
    // Allocated once and not destroyed, so a type with static lifetime can still unregister during
    // program exit.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<ResourceTypeBase*>& Registry() {
    static auto* types = new std::vector<ResourceTypeBase*>;
    return *types;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

UId NumberedId(uint32_t number) {
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012x}", static_cast<unsigned>(number));
    return UId(text);
}

} // namespace

ResourceTypeBase::ResourceTypeBase(std::string name, uint32_t typeId, uint32_t kindId)
    : ResourceTypeBase(std::move(name), NumberedId(typeId), NumberedId(kindId)) {}

// The base is initialised before name_, so name.c_str() is read before the string is moved away.
ResourceTypeBase::ResourceTypeBase(std::string name, const UId& typeId, const UId& kindId)
    : PluginBase(name.c_str(), typeId, kindId), name_(std::move(name)) {
    extension_ = Lower(name_);
    if (extension_.rfind("korval.", 0) == 0) extension_.erase(0, 7);
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().push_back(this);
}

ResourceTypeBase::~ResourceTypeBase() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& types = Registry();
    types.erase(std::remove(types.begin(), types.end(), this), types.end());
}

ResourceTypeBase* ResourceTypeBase::FindForName(std::string_view name) {
    const std::string lower = Lower(name);
    std::lock_guard<std::mutex> guard(RegistryLock());
    ResourceTypeBase* best = nullptr;
    for (ResourceTypeBase* type : Registry()) {
        const std::string& ext = type->extension_;
        // The name needs at least one character more than the extension, for the dot tested below.
        if (ext.empty() || lower.size() <= ext.size()) continue;
        if (lower.compare(lower.size() - ext.size(), ext.size(), ext) != 0) continue;
        if (lower[lower.size() - ext.size() - 1] != '.') continue;
        // With "txt" and "convert-tex.txt" both registered, "a.convert-tex.txt" goes to the
        // longer; on equal length the earlier registration stays.
        if (!best || ext.size() > best->extension_.size()) best = type;
    }
    return best;
}

} // namespace Vex
