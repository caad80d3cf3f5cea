#pragma once
// A resource database over one content root: a root name and the folder it stands for.
// Names inside it are relative; absolute names and ".." components are refused, so a name
// taken from a config never reaches outside its root.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vex {

class Resource;

class ResourceDatabase {
public:
    ResourceDatabase(std::string rootName, std::string folder);
    virtual ~ResourceDatabase();

    // The resource of the name with a reference for the caller, or null. A name whose type
    // (by its extension) has its file is made from that file; otherwise "<name>.txt" is
    // tried the same way. Types whose extension ends in ".txt" read their file as text.
    // Kind 2 is the plain look-up that the mesh checks and the texture conversion use.
    Resource* Get(std::string_view name, int32_t kind);
    // The path of a file of the root, or empty for a name that is refused.
    std::string GetFileName(std::string_view name) const;
    // Reads a whole file of the root (at most 256 MB); false when it cannot.
    bool ReadFile(std::string_view name, std::vector<uint8_t>& out) const;

    const std::string& GetRootName() const { return rootName_; }
    const std::string& GetFolder() const { return folder_; }

private:
    std::string rootName_;
    std::string folder_;
};

} // namespace Vex
