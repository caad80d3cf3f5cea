#pragma once
// The two tables that map the condition names of the kind schema to their checks.
#include <cstdint>
#include <vector>

#include "content/tags/tag.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

namespace KexLib {

class Container;

// A container condition: true when the rule holds for the node with the given arguments.
using ContainerCheck = bool (*)(Container& node, const ACSChunkRef& arguments);

template <class Check>
struct ValidationCondition {
    Vex::PString name;
    Check check;
};

// The tag conditions, in table order.
const std::vector<ValidationCondition<TagCheck>>& TagValidationConditions();
// The container conditions ("uniquenames", "hasvalidtexturefile").
const std::vector<ValidationCondition<ContainerCheck>>& ContainerValidationConditions();

bool CheckIsTracksideType(Tag& tag, const ACSChunkRef& arguments);
bool CheckNeedCollateMeshes(Tag& tag, const ACSChunkRef& arguments);
bool CheckIsPositive(Tag& tag, const ACSChunkRef& arguments);
bool CheckNonZero(Tag& tag, const ACSChunkRef& arguments);
bool CheckScriptFileExists(Tag& tag, const ACSChunkRef& arguments);
bool CheckRange(Tag& tag, const ACSChunkRef& arguments);
bool CheckArraySize(Tag& tag, const ACSChunkRef& arguments);
bool CheckNotOwnParent(Tag& tag, const ACSChunkRef& arguments);
bool CheckMustBeOwnParent(Tag& tag, const ACSChunkRef& arguments);
bool CheckMustBeInLightContainer(Tag& tag, const ACSChunkRef& arguments);
bool CheckMustBePaired(Tag& tag, const ACSChunkRef& arguments);
// The value holds `count` numbers (any count before build 2.89); false for no tag or value.
bool CheckArraySizeValue(Tag* tag, int32_t count);
// Checks a KUID value against the asset database: a null, unknown or not installed asset
// only warns; false only when the asset's kind does not match the tag's category.
bool CheckKuidReferences(Tag& tag);
// Runs every container condition of the node, all of them; false when any failed.
bool RunContainerConditions(Container& node);
bool CheckUniqueNames(Container& node, const ACSChunkRef& arguments);
bool CheckHasValidTextureFile(Container& node, const ACSChunkRef& arguments);

} // namespace KexLib
