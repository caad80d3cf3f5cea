#pragma once
// A named resource of a resource database, with the name of the package that owns it.
#include <string>

namespace Vex {

class ResourceDatabase;

class Resource {
public:
    Resource(std::string name, ResourceDatabase* database, std::string ownerName = {})
        : name_(std::move(name)), ownerName_(std::move(ownerName)), database_(database) {}
    virtual ~Resource() = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetOwnerName() const { return ownerName_; }
    ResourceDatabase* GetResourceDatabase() const { return database_; }

private:
    std::string name_;
    std::string ownerName_;
    ResourceDatabase* database_;
};

} // namespace Vex
