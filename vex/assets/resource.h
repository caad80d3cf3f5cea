#pragma once
// An engine resource: a named, reference-counted object of a resource database that is
// loaded from its file the first time it is locked. Text types read their file through
// LoadTxt, the others through Load. It also carries the name of the package that owns it.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vex {

class ResourceDatabase;

class Resource {
public:
    Resource(std::string name, ResourceDatabase* database, std::string ownerName = {});
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void AddReference() { count_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the resource when the last reference goes.
    void Release();

    // Loads on the first lock (on the calling thread); 0 when the resource is usable, else
    // the load's result (1 a failed load, 2 a file that cannot be read). A failed lock is
    // not counted.
    virtual int Lock();
    virtual void Unlock();
    bool IsLoaded() const { return loaded_; }

    virtual int Load(const std::vector<uint8_t>& bytes);
    virtual int LoadTxt(std::string_view text);
    // Runs after a successful Load or LoadTxt; its result is the lock's.
    virtual int LoadComplete() { return 0; }
    // Readiness of what the resource depends on beyond its own file: LoadAll starts it and
    // answers false when it cannot; IsAllLoaded answers 0 ready, 1 failed, 5 still loading.
    virtual bool LoadAll() { return loaded_; }
    virtual int IsAllLoaded() { return loaded_ ? 0 : 1; }
    // The size of the resource object itself, and an estimate of the data it holds.
    virtual size_t CalculateSize() const { return sizeof(Resource); }
    virtual uint64_t CalculateDataSize() const { return 0; }

    const std::string& GetName() const { return name_; }
    ResourceDatabase* GetDatabase() const { return database_; }
    const std::string& GetOwnerName() const { return ownerName_; }
    // The file the resource reads inside its database, and whether it is read as text.
    void SetSourceFile(std::string fileName, bool text);
    const std::string& GetSourceFile() const { return sourceFile_; }

private:
    std::string name_;
    std::string ownerName_;
    ResourceDatabase* database_;
    std::string sourceFile_;
    bool text_ = false;
    bool loaded_ = false;
    int lockCount_ = 0;
    std::atomic<int> count_{1};
};

} // namespace Vex
