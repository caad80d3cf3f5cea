#pragma once
// Resource types: each registers itself with its type name on construction, and creates the
// resources of the names whose longest registered extension is its own. A type's extension
// is its name less a leading "korval." ("korval.im" serves "im", "convert-tex.txt" itself).
// Every type is also a plug-in of the engine's plug-in system, listed in order of creation.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vex/core/plugin.h"

namespace Vex {

class Resource;
class ResourceDatabase;

class ResourceTypeBase : public PluginBase {
public:
    ResourceTypeBase(std::string name, const UId& typeId, const UId& kindId);
    // Numbered ids become the GUID text "{00000000-0000-0000-0000-<number as 12 hex digits>}".
    ResourceTypeBase(std::string name, uint32_t typeId, uint32_t kindId);
    virtual ~ResourceTypeBase();
    ResourceTypeBase(const ResourceTypeBase&) = delete;
    ResourceTypeBase& operator=(const ResourceTypeBase&) = delete;

    virtual Resource* Create(const std::string& name, ResourceDatabase* database) = 0;
    // The size of one resource object of this type.
    virtual size_t GetObjectSize() const = 0;

    const std::string& GetName() const { return name_; }
    const std::string& GetExtension() const { return extension_; }

    // The registered type whose extension is the longest suffix of the lower-cased name
    // (at a "." boundary), or null.
    static ResourceTypeBase* FindForName(std::string_view name);

private:
    std::string name_;
    std::string extension_;
};

template <class T>
class ResourceType : public ResourceTypeBase {
public:
    using ResourceTypeBase::ResourceTypeBase;
    Resource* Create(const std::string& name, ResourceDatabase* database) override { return new T(name, database); }
    size_t GetObjectSize() const override { return sizeof(T); }
};

} // namespace Vex
