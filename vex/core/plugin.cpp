/*
 * Keeps one process-wide list of plug-in objects, which they join in their constructor and leave
 * in their destructor. Gather fills it once, first with the built-in types and then with whatever
 * the given or looked-up function creates; Find and List read it under the same lock. The list
 * holds plain pointers and owns none of the objects, so a plug-in has to outlive the use of a
 * pointer handed out.
 */
#include "vex/core/plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "vex/base/ascii.h"
#include "vex/base/log.h"

namespace Vex {

namespace {

struct Registry {
    // Recursive because Gather holds it while plug-ins are created, and their constructors lock it
    // again on the same thread.
    std::recursive_mutex lock;
    std::vector<PluginBase*> plugins;
    bool gathered = false;
};

Registry& TheRegistry() {
    // Created on first use, so static plug-ins in other files can register during start-up, and
    // not deleted, so their destructors can still reach it at exit.
    static Registry* registry = new Registry;
    return *registry;
}

// Ignores the case of ASCII letters. Here b must not be null, since its length is taken at once.
bool SameName(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}

// The layer's own engine types.
void RegisterEngineTypes() {
    static PluginBase* bmp = new PluginBase("bmp", UId("{5D3B2A61-0C4E-4F8A-9B17-6E2C8D4F1A30}"), ImagePluginKind());
    (void)bmp;
}

} // namespace

const UId& ImagePluginKind() {
    static const UId kind("{A8E4C2B0-7F31-4D6A-8E95-1B0C3D7F2E64}");
    return kind;
}

PluginBase::PluginBase(const char* typeName, const UId& typeId, const UId& kindId)
    : typeName_(typeName ? typeName : ""), typeId_(typeId), kindId_(kindId) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.plugins.push_back(this);
}

PluginBase::~PluginBase() {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.plugins.erase(std::remove(r.plugins.begin(), r.plugins.end(), this), r.plugins.end());
}

void PluginSystem::Gather(void (*getPlugins)()) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (r.gathered) return;
    // Set before the callbacks run, so a nested Gather from within them returns at once instead of
    // registering twice.
    r.gathered = true;
    RegisterEngineTypes();
    if (getPlugins) {
        getPlugins();
    } else {
        Log::GetClient("Vex").OutputString("OS::Init> no VexGetPlugins export");
    }
}

void PluginSystem::Gather() {
    // The lookup covers symbols visible to the dynamic linker; a missing one gives null, which the
    // other overload logs.
    auto fn = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "VexGetPlugins"));
    Gather(fn);
}

bool PluginSystem::Gathered() {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    return r.gathered;
}

PluginBase* PluginSystem::Find(const UId& kindId, const char* name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    // The search follows the order of creation, so the earliest of several plug-ins with the same
    // kind and name is found.
    for (PluginBase* p : r.plugins) {
        if (p->GetKindId() == kindId && SameName(p->GetTypeName(), name)) return p;
    }
    return nullptr;
}

std::vector<PluginBase*> PluginSystem::List() {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    // Returns a copy made under the lock, so the caller can walk it while others register or
    // leave.
    return r.plugins;
}

} // namespace Vex
