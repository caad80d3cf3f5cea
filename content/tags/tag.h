#pragma once
// One value of a schema node: the config's text (or its default) with the field type, the
// per-type settings taken from its schema definition and the conditions it must meet.
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

namespace KexLib {

class Container;
class Tag;

// The field-type codes of a tag, chosen from its definition's "type".
enum TagFieldType : int32_t {
    kFieldFloat = 0,
    kFieldString = 1,
    kFieldInt = 3,
    kFieldBool = 4,
    kFieldVector2 = 5,
    kFieldVector3 = 6,
    kFieldVector4 = 7,
    kFieldVector5 = 8,
    kFieldFloatList = 9,
    kFieldComboBox = 10,
    kFieldIntComboBox = 11,
    kFieldListBox = 12,
    kFieldDoubleString = 13,
    kFieldKuid = 14,
    kFieldFilePath = 15,
    kFieldFilePathEdit = 16,
    kFieldStringKuid = 17,
    kFieldKuidBrowser = 18,
    kFieldStringKuidBrowser = 19,
    kFieldUnknown = 20,
};

// A tag condition: true when the rule holds for the tag with the given arguments.
using TagCheck = bool (*)(Tag& tag, const ACSChunkRef& arguments);

class Tag {
public:
    Tag();
    virtual ~Tag();
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    // Appends, for each child of the definition's "validation" block that names a row of the
    // tag condition table, that row's check and the child (empty unless a container).
    virtual void LoadValidation(const ACSChunkRef& definition);

    // Live tags in the process.
    static int32_t LiveCount() { return liveCount_.load(); }

    Vex::PString name;
    Vex::PString value;
    int32_t type = kFieldUnknown;
    int32_t index = -1;
    Container* parent = nullptr;
    Vex::PString datatype;
    bool registeredSource = false;
    Vex::PString source;
    std::vector<TagCheck> conditions;
    std::vector<ACSChunkRef> conditionArguments;
    bool disabled = false;
    bool filePath = false;
    ACSChunkRef definition;
    Vex::PString category;
    Vex::PString filter;

private:
    static std::atomic<int32_t> liveCount_;
};

// Runs every condition of the tag in order, all of them; false when any failed.
bool RunValidationConditions(Tag& tag);

} // namespace KexLib
