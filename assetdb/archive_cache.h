#pragma once
// Every content root (a ".ja" archive or a folder) is opened through one process-wide cache of
// counted resource databases. This is the least start-up needs: a database registers its root
// name as a named root of the file layer while it is held.
#include <atomic>
#include <string>

class KorvalResourceDatabase {
public:
    KorvalResourceDatabase(bool archive, const std::string& name, const std::string& folder);
    ~KorvalResourceDatabase();
    const std::string& GetName() const { return name_; }
    void AddReference() { count_.fetch_add(1); }
    bool Release();  // true when this released the last reference

private:
    std::string name_;
    std::atomic<int> count_{1};
};

class ArchiveCache {
public:
    // A counted database for the root name inside the folder, or null when it cannot be opened.
    static KorvalResourceDatabase* Open(const std::string& name, const std::string& folder);
    static void Release(KorvalResourceDatabase* database);
};
