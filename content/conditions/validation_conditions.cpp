#include "content/conditions/validation_conditions.h"

namespace KexLib {

const std::vector<ValidationCondition<TagCheck>>& TagValidationConditions() {
    static const std::vector<ValidationCondition<TagCheck>> table = {
        {"istracksidetype", CheckIsTracksideType},
        {"needcollatemeshes", CheckNeedCollateMeshes},
        {"ispositive", CheckIsPositive},
        {"isnotzero", CheckNonZero},
        {"scriptfileexists", CheckScriptFileExists},
        {"range", CheckRange},
        {"arraysize", CheckArraySize},
        {"notownparent", CheckNotOwnParent},
        {"mustbeownparent", CheckMustBeOwnParent},
        {"mustbeinlightcontainer", CheckMustBeInLightContainer},
        {"mustbepaired", CheckMustBePaired},
    };
    return table;
}

const std::vector<ValidationCondition<ContainerCheck>>& ContainerValidationConditions() {
    static const std::vector<ValidationCondition<ContainerCheck>> table = {
        {"uniquenames", CheckUniqueNames},
        {"hasvalidtexturefile", CheckHasValidTextureFile},
    };
    return table;
}

// Until the rules of the conditions are built, every condition holds.
bool CheckIsTracksideType(Tag&, const ACSChunkRef&) { return true; }
bool CheckNeedCollateMeshes(Tag&, const ACSChunkRef&) { return true; }
bool CheckIsPositive(Tag&, const ACSChunkRef&) { return true; }
bool CheckNonZero(Tag&, const ACSChunkRef&) { return true; }
bool CheckScriptFileExists(Tag&, const ACSChunkRef&) { return true; }
bool CheckRange(Tag&, const ACSChunkRef&) { return true; }
bool CheckArraySize(Tag&, const ACSChunkRef&) { return true; }
bool CheckNotOwnParent(Tag&, const ACSChunkRef&) { return true; }
bool CheckMustBeOwnParent(Tag&, const ACSChunkRef&) { return true; }
bool CheckMustBeInLightContainer(Tag&, const ACSChunkRef&) { return true; }
bool CheckMustBePaired(Tag&, const ACSChunkRef&) { return true; }
bool CheckUniqueNames(Container&, const ACSChunkRef&) { return true; }
bool CheckHasValidTextureFile(Container&, const ACSChunkRef&) { return true; }

} // namespace KexLib
