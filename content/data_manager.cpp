#include "content/data_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "vex/base/file_system.h"

namespace KexLib {

namespace {
DataManager* g_instance = nullptr;
}

bool DataManager::CreateInstance(const char* dataFolder, const char* /*text*/) {
    Destroy();
    g_instance = new DataManager;
    g_instance->dataFolder_ = dataFolder ? dataFolder : "";
    return g_instance->Init(dataFolder ? dataFolder : "");
}

void DataManager::Destroy() {
    delete g_instance;
    g_instance = nullptr;
}

DataManager* DataManager::Instance() { return g_instance; }

bool DataManager::Init(const char* dataFolder) {
    std::vector<Vex::FindEntry> entries;
    Vex::String pattern(dataFolder);
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern.push_back('\\');
    pattern += "*.*";
    if (!Vex::FileOps::Find(pattern, entries)) return false;
    const Vex::String folder = pattern.substr(0, pattern.size() - 3);
    for (const Vex::FindEntry& e : entries) {
        if (e.isFolder) continue;  // sub-folders are skipped
        const std::string native = Vex::FileOps::ResolveNativePath(folder + e.name);
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

bool DataManager::AttachApplication(AppContext& app) {
    app_ = &app;
    return true;
}

void DataManager::RegisterKorvalBumpVertexType() {}
void DataManager::UnregisterKorvalBumpVertexType() {}

} // namespace KexLib
