#pragma once
// The engine's plug-in registry: plug-in types register themselves with a type name, a type
// id and a kind id, in order of creation, and are looked up by (kind id, name).
#include <cstdint>
#include <string>
#include <vector>

#include "vex/core/uid.h"

namespace Vex {

class PluginBase {
public:
    PluginBase(const char* typeName, const UId& typeId, const UId& kindId);
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    const std::string& GetTypeName() const { return typeName_; }
    const UId& GetTypeId() const { return typeId_; }
    const UId& GetKindId() const { return kindId_; }

private:
    std::string typeName_;
    UId typeId_;
    UId kindId_;
};

class PluginSystem {
public:
    // Registers the layer's own engine types, then calls the program's plug-in export once per
    // process (looked up at run time; none found is logged and harmless).
    static void Gather();
    // For tests: gather with a given export instead of looking it up.
    static void Gather(void (*getPlugins)());
    static PluginBase* Find(const UId& kindId, const char* name);
    static std::vector<PluginBase*> List();
    static bool Gathered();
};

// Engine kind ids used by look-ups.
const UId& ImagePluginKind();

} // namespace Vex
