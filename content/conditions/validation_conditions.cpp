/*
 * Maps the condition names of schema "validation" blocks to check functions and implements those
 * checks for single tags and for whole containers. A check gets the tag or node plus the arguments
 * of its condition, and answers true when the rule holds. Tag checks reach sibling tags and outer
 * nodes through the tag's parent, while the build number, folders and preview meshes come from the
 * DataManager singleton. Most broken rules are reported through SchemaMessages, but some cases,
 * such as an empty value in a numeric check, return false with no message, so callers must use the
 * result and not count messages.
 */
#include "content/conditions/validation_conditions.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/obsolete_map.h"
#include "assetdb/vocabulary/list_text.h"
#include "content/asset_inside_path.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/kex_names.h"
#include "content/schema/schema_messages.h"
#include "content/tags/float_list.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace KexLib {

const std::vector<ValidationCondition<TagCheck>>& TagValidationConditions() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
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

namespace Msg = SchemaMessages;

namespace {

// Gives the first tag of that name directly in the node, without searching child nodes. A null
// node gives null, so checks can pass tag.parent without testing it first.
const Tag* FindTag(const Container* node, const Vex::PString& name) {
    if (!node) return nullptr;
    for (const Tag* t : node->GetTags()) {
        if (t->name == name) return t;
    }
    return nullptr;
}

// Starts at the node that holds the tag and climbs two parents, giving null when the tree is not
// that deep. For a tag in top/holder/inner the holding node is "inner" and the result is "top".
const Container* TwoLevelsUp(const Tag& tag) {
    const Container* node = tag.parent;
    return node && node->GetParent() ? node->GetParent()->GetParent() : nullptr;
}

} // namespace

// The rule is about the sibling type tag, not the value of the tag that carries the condition. A
// missing type is reported on the carrying tag (154), a wrong one on the type tag itself (153).
bool CheckIsTracksideType(Tag& tag, const ACSChunkRef&) {
    const Tag* type = FindTag(tag.parent, Names::kType);
    if (!type) {
        Msg::KeyedError(154, {tag.name.c_str(), "type", "trackside"}, &tag);
        return false;
    }
    if (type->value == Names::kTrackside) return true;
    Msg::KeyedError(153, {"type", "trackside", tag.name.c_str()}, type);
    return false;
}

// Only the presence of the sibling tag counts; its value is not read.
bool CheckNeedCollateMeshes(Tag& tag, const ACSChunkRef&) {
    if (FindTag(tag.parent, Names::kCollateMeshes)) return true;
    Msg::KeyedError(155, {tag.name.c_str(), "collate-meshes"}, &tag);
    return false;
}

// Fails when a number is below zero, so "0" passes and "0.5 -2" fails. However many numbers are
// negative, the tag gets one message.
bool CheckIsPositive(Tag& tag, const ACSChunkRef&) {
    if (tag.value.IsEmpty()) return false;
    const auto numbers = ParseFloatList(tag.value.View());
    if (std::none_of(numbers.begin(), numbers.end(), [](float v) { return v < 0.0f; })) return true;
    Msg::KeyedError(156, {tag.name.c_str()}, &tag);
    return false;
}

// A single zero in the list is enough to fail. An empty piece counts as zero too, so "1, " fails
// because of what follows the comma.
bool CheckNonZero(Tag& tag, const ACSChunkRef&) {
    if (tag.value.IsEmpty()) return false;
    const auto numbers = ParseFloatList(tag.value.View());
    if (std::none_of(numbers.begin(), numbers.end(), [](float v) { return v == 0.0f; })) return true;
    Msg::KeyedError(157, {tag.name.c_str()}, &tag);
    return false;
}

namespace {

// The asset's files lie in an archive named by the data folder; they are not looked at.
bool AssetIsInArchive() {
    return ArchiveExistsInDataFolder(DataManager::Instance()->GetDataFolder().c_str());
}

// True when the asset file `value` exists with one of the extensions, tried in order.
bool AssetFileExists(std::string_view value, std::initializer_list<const char*> extensions) {
    // The value comes from the config and may hold "..", so it is tested before it becomes part of
    // a path. A rejected value looks like a missing file to the callers, which then report it as
    // such.
    if (!StaysInsideAsset(value)) return false;
    DataManager& manager = *DataManager::Instance();
    for (const char* extension : extensions) {
        // The path is rebuilt for every extension, so that nothing set for one attempt carries
        // over into the next.
        Vex::FilePath path(GetDataPath());
        path.AddPath(manager.GetDataFolder().View());
        path.AddPath(manager.GetAssetFolder());
        path.AddPath(value);
        path.SetExtension(extension);
        path.ReplaceForwardSlashes();
        if (path.IsValid() && Vex::FileOps::Exists(path.View())) return true;
    }
    return false;
}

} // namespace

bool CheckScriptFileExists(Tag& tag, const ACSChunkRef&) {
    // Must stay ahead of the next line, which reads the first character.
    if (tag.value.IsEmpty()) return false;
    if (tag.value.View()[0] == '/') return true;
    if (AssetIsInArchive()) return true;
    // ".gse" is tried before ".gs"; either one satisfies the rule.
    if (AssetFileExists(tag.value.View(), {".gse", ".gs"})) return true;
    Msg::KeyedError(197, {tag.value.c_str()}, &tag);
    return false;
}

bool CheckRange(Tag& tag, const ACSChunkRef& arguments) {
    if (tag.value.IsEmpty()) return false;
    // atof gives 0 for text that is no number, so a bound left out of the schema acts as 0 and not
    // as unlimited. With only min "0" given, the value "0" passes and "0.5" fails.
    const float low = static_cast<float>(std::atof(arguments.GetString(Names::kMin).c_str()));
    const float high = static_cast<float>(std::atof(arguments.GetString(Names::kMax).c_str()));
    bool failed = false;
    for (float v : ParseFloatList(tag.value.View())) {
        // Both bounds are inclusive. The loop only sets a flag, so several numbers out of range
        // still lead to one message.
        if (v < low || v > high) failed = true;
    }
    if (!failed) return true;
    Msg::KeyedError(158, {tag.name.c_str(), static_cast<double>(low), static_cast<double>(high)}, &tag);
    return false;
}

bool CheckArraySize(Tag& tag, const ACSChunkRef& arguments) {
    // A schema entry without a size fails the tag silently, before the value or the build is
    // looked at.
    if (!arguments.HasChild(Names::kSize)) return false;
    return CheckArraySizeValue(&tag, static_cast<int32_t>(std::strtol(arguments.GetString(Names::kSize).c_str(), nullptr, 10)));
}

bool CheckArraySizeValue(Tag* tag, int32_t count) {
    if (!tag || tag->value.IsEmpty()) return false;
    // Comes after the test for an empty value, so a missing tag or value fails for old builds as
    // well.
    if (DataManager::Instance()->GetCurrentBuild() < 2.89f) return true;
    const size_t found = ParseFloatList(tag->value.View()).size();
    // The count must match exactly. A negative count turns into a huge unsigned number here and so
    // matches no list.
    if (found == static_cast<size_t>(count)) return true;
    Msg::KeyedError(198, {tag->name.c_str(), count, found}, tag);
    return false;
}

// Compares the tag's name, not its value, with the name of the node that holds it. A tag without a
// parent passes.
bool CheckNotOwnParent(Tag& tag, const ACSChunkRef&) {
    if (!tag.parent || tag.name != tag.parent->GetName()) return true;
    Msg::KeyedError(160, {}, &tag);
    return false;
}

// The value must name an attachment point of the mesh that belongs to the node two levels above
// the tag's own. When there is no such node or no preview object for it, the check fails without a
// message.
bool CheckMustBeOwnParent(Tag& tag, const ACSChunkRef&) {
    const Container* above = TwoLevelsUp(tag);
    const PreviewObject* mesh = above ? DataManager::Instance()->GetPreviewObject(above) : nullptr;
    if (!mesh) return false;
    if (mesh->HasAttachmentPoint(tag.value)) return true;
    Msg::KeyedError(161, {tag.value.c_str(), mesh->GetFilePath().c_str()}, &tag);
    return false;
}

// Reads the value as a list of light numbers and wants a child of that name in the lights node,
// which is looked for among the children of the node two levels up. Each number without a child
// gets its own message, so one tag can cause several.
bool CheckMustBeInLightContainer(Tag& tag, const ACSChunkRef&) {
    const Container* above = TwoLevelsUp(tag);
    const Container* lights = nullptr;
    if (above) {
        for (const Container* c : above->GetChildren()) {
            if (c->GetName() == Names::kLights) {
                lights = c;
                break;
            }
        }
    }
    if (!lights) {
        Msg::KeyedError(163, {}, &tag);
        return false;
    }
    bool result = true;
    // The pieces of the number-list reader, converted as integers.
    std::vector<int32_t> numbers;
    // Every space or comma ends a piece, and atoi turns an empty piece into 0. So "0,2" gives 0
    // and 2, while "0, 2" gives 0, 0 and 2 and needs a child "0" in any case.
    std::string current;
    for (char c : std::string_view(tag.value.View())) {
        if (c == ' ' || c == ',') {
            numbers.push_back(std::atoi(current.c_str()));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no separator after it and is added here. An empty value therefore yields
    // one 0 rather than an empty list.
    numbers.push_back(std::atoi(current.c_str()));
    for (int32_t v : numbers) {
        // Children are matched by the number's decimal text, so "01" in the value looks for a
        // child named "1".
        const Vex::PString name(std::to_string(v));
        const auto& children = lights->GetChildren();
        if (std::none_of(children.begin(), children.end(), [&](const Container* c) { return c->GetName() == name; })) {
            Msg::KeyedError(162, {v}, &tag);
            result = false;
        }
    }
    return result;
}

bool CheckMustBePaired(Tag& tag, const ACSChunkRef& arguments) {
    // A zero initial count needs no partner, so the pair is not looked for.
    if (tag.name == Names::kInitialCount && tag.value == Names::kZero) return true;
    // The arguments name the two tags under the keys Names::kZero and Names::kOne, as in { 0
    // "pair-a"; 1 "pair-b"; }. Both must be in the tag's own node.
    const Vex::PString a(arguments.GetString(Names::kZero));
    const Vex::PString b(arguments.GetString(Names::kOne));
    bool foundA = false, foundB = false;
    if (tag.parent) {
        for (const Tag* t : tag.parent->GetTags()) {
            if (t->name == a) {
                foundA = true;
            } else if (t->name == b) {
                foundB = true;
            }
        }
    }
    // The second text of the message is the name that was not found, the first is its partner.
    // With neither present, both messages are sent.
    if (!foundA) Msg::KeyedError(164, {b.c_str(), a.c_str()}, &tag);
    if (!foundB) Msg::KeyedError(164, {a.c_str(), b.c_str()}, &tag);
    return foundA && foundB;
}

bool CheckKuidReferences(Tag& tag) {
    // Entries of the obsolete table are accepted without a look at their value.
    if (tag.parent && tag.parent->GetName() == Names::kObsoleteTable) return true;
    KUID kuid = KUID::Parse(tag.value.c_str(), false);
    if (kuid.IsNull()) {
        Msg::KeyedWarning(165, {tag.name.c_str()}, &tag);
        return true;
    }
    // From here on the replacement asset is the one looked up, tested and named in the warnings,
    // not the KUID written in the config.
    kuid = ResolveReplacementKuid(kuid);
    QDBIndexAccess* index = GetIndexAccess();
    const QDBAssetRecord* record = index ? index->FindRecord(kuid) : nullptr;
    if (!record) {
        Msg::KeyedWarning(166, {kuid.ToTagText().c_str()}, &tag);
        return true;
    }
    // Installed: the asset has files in an archive, an editing folder or a local folder.
    if (record->archivePath.empty() && record->editingPath.empty() && record->localPath.empty()) {
        Msg::KeyedWarning(168, {kuid.ToTagText().c_str()}, &tag);
        return true;
    }
    // The kind matters only when the tag has a category, and the mesh-asset tag is exempt from it.
    if (!tag.category.IsEmpty() && !MatchListExpression(tag.category.View(), record->kindTags) &&
        tag.name != Names::kMeshAsset) {
        Msg::KeyedError(167, {tag.name.c_str()}, &tag);
        return false;
    }
    return true;
}

bool RunContainerConditions(Container& node) {
    bool result = true;
    const auto& checks = node.GetContainerConditions();
    const auto& arguments = node.GetContainerConditionArguments();
    // Checks and arguments are parallel lists matched by index. A check beyond the end of the
    // arguments gets an empty reference, and a failure does not stop the loop, so later checks
    // still report.
    for (size_t i = 0; i < checks.size(); ++i) {
        static const ACSChunkRef kNone;
        if (!checks[i](node, i < arguments.size() ? arguments[i] : kNone)) result = false;
    }
    return result;
}

// Compares every pair and reports the later of the two, so three equal names give three reports.
// Child nodes and tags are compared separately: a child and a tag may share a name.
bool CheckUniqueNames(Container& node, const ACSChunkRef&) {
    bool result = true;
    const auto& children = node.GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        for (size_t j = i + 1; j < children.size(); ++j) {
            if (children[i]->GetName() != children[j]->GetName()) continue;
            Msg::Error(149, {children[i]->GetName().c_str(), node.GetName().c_str()}, children[j]);
            result = false;
        }
    }
    const auto& tags = node.GetTags();
    for (size_t i = 0; i < tags.size(); ++i) {
        for (size_t j = i + 1; j < tags.size(); ++j) {
            if (tags[i]->name != tags[j]->name) continue;
            Msg::KeyedError(149, {tags[i]->name.c_str(), node.GetName().c_str()}, tags[j]);
            result = false;
        }
    }
    return result;
}

bool CheckHasValidTextureFile(Container& node, const ACSChunkRef&) {
    // Comes first, so a node of an archived asset passes even without a texture tag.
    if (AssetIsInArchive()) return true;
    const Tag* texture = nullptr;
    for (const Tag* t : node.GetTags()) {
        // Either name will do; with both present, the one that stands first in the node is tested.
        if (t->name == Names::kTexture || t->name == Names::kAssetFilename) {
            texture = t;
            break;
        }
    }
    if (!texture) {
        Msg::PlainError(204);
        return false;
    }
    if (AssetFileExists(texture->value.View(), {".texture", ".texture.txt"})) return true;
    Msg::KeyedError(203, {texture->value.c_str()}, texture);
    return false;
}

} // namespace KexLib
