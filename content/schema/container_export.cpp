// The export of a validated node: every tag is checked by its field type and conditions and
// written back into an output tree in canonical form, then every child node the same way
// followed by its container conditions.
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "content/conditions/validation_conditions.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/kex_names.h"
#include "content/schema/schema_messages.h"
#include "content/tags/float_list.h"
#include "core/kuid/kuid.h"
#include "core/text/text_helpers.h"
#include "vex/base/path.h"

namespace KexLib {

namespace Msg = SchemaMessages;

namespace {

// Writes a validated node tree back as a config tree. Export walks the tags in order, and
// RunFieldCheck passes each to the routine for its field type, which runs the tag's conditions,
// reports problems and stores the converted value. It then does the same for each child and runs
// that child's container conditions. A failure makes the result false but does not stop the walk,
// so one pass collects many messages. Tags are changed in place along the way: kinds are mapped
// back and some names are lower-cased.
const char* ParentName(const Tag& tag) { return tag.parent ? tag.parent->GetName().c_str() : ""; }

// Reads the leading digits and ignores the rest: "12x" gives 12, and an empty text gives 0.
int32_t ValueAsInt(const Tag& tag) {
    return static_cast<int32_t>(std::strtol(tag.value.c_str(), nullptr, 10));
}

KUID ValueAsKuid(const Tag& tag) {
    return tag.value.IsEmpty() ? KUID::Null : KUID::Parse(tag.value.c_str(), false);
}

// The config kinds that the schema splits into several entries are written back as one.
Vex::PString ConfigKind(const Vex::PString& kind) {
    // The comparisons are case-sensitive, so Export lower-cases the value first. Kinds without a
    // rule pass unchanged, which makes a second export harmless.
    if (kind == Names::kDoubleTrack || kind == Names::kTunnel) return Names::kBridge;
    if (kind == Names::kChunkyTrack || kind == Names::kMeshReducingTrack || kind == Names::kObsoleteTrack) {
        return Names::kTrack;
    }
    if (kind == Names::kSceneryTrackside) return Names::kScenery;
    return kind;
}

// The mesh's file path without its first two folder components (the data and asset folders).
std::string ShortMeshPath(const PreviewObject& mesh) {
    Vex::FilePath path(std::string_view(mesh.GetFilePath()));
    // Each call drops one leading folder: "data\asset\m\body.im" ends as "m\body.im".
    path.ExtractFirstPath();
    path.ExtractFirstPath();
    return std::string(path.View());
}

// The names of the node and each node above it, except the top node, outermost first.
std::string NodePath(const Container* node) {
    // Collected from the inside out and then read backwards, so a part inside a parts node gives
    // "parts\part". For the top node the text is empty.
    std::vector<const Container*> chain;
    for (; node && !node->IsTopNode() && node->GetParent(); node = node->GetParent()) chain.push_back(node);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '\\';
        out += (*it)->GetName().c_str();
    }
    return out;
}

// True when `path` ends in one of the extensions.
bool HasOneOf(const Vex::FilePath& path, std::initializer_list<const char*> extensions) {
    for (const char* extension : extensions) {
        if (path.IsExt(extension)) return true;
    }
    return false;
}

} // namespace

// Returns true when the tags, the children and the children's container conditions all pass. This
// node's own container conditions are not run here; for a child, the caller does that.
bool Container::Export(ACSChunkRef& out) {
    // Extensions stand in for everything else: neither tags nor children are checked or written,
    // and the export passes.
    if (extensions_) {
        out.MakeContainer();
        out.RemoveChild(Names::kExtensions);
        out.SetChild(Names::kExtensions, *extensions_);
        return true;
    }
    bool result = true;
    for (Tag* tag : tags_) {
        if (tag->name == Names::kKind) {
            // Changes the tag itself, so the conditions that run next and any later export see the
            // mapped kind.
            LowerCasePString(tag->value);
            tag->value = ConfigKind(tag->value);
        }
        // Once a check has failed, later float and string tags are neither checked nor written.
        if ((tag->type == kFieldFloat || tag->type == kFieldString) && !result) continue;
        if (!RunFieldCheck(*tag, out)) result = false;
    }
    // A copy: a child's export never changes the list, but the loop must not depend on it.
    const std::vector<Container*> children = children_;
    for (Container* child : children) {
        if (ErrorHandler* handler = ErrorHandler::Instance()) {
            handler->Trace(Vex::PString("now exporting the container " + std::string(child->GetName().View())),
                           child);
        }
        // Children without a saving name go out under their node name.
        const Vex::PString name = child->GetSavingName().IsEmpty() ? child->GetName() : child->GetSavingName();
        out.MakeContainer();
        // Two children with the same output name leave one entry, that of the later child.
        out.RemoveChild(name);
        ACSChunkRef sub;
        sub.MakeContainer();
        // The subtree is attached before it is filled, and the child's export writes into it
        // through `sub`. A child that writes nothing therefore still appears, as an empty
        // container.
        out.SetChild(name, sub);
        const bool exported = child->Export(sub);
        // Run before the two results are combined, so the container conditions report their
        // problems even when the child's tags have failed.
        const bool conditions = RunContainerConditions(*child);
        if (!exported || !conditions) result = false;
    }
    return result;
}

// Returns whether the tag passed. The routines below store the value even for a failed tag, so a
// false result does not mean that the entry is missing from `out`.
bool Container::RunFieldCheck(Tag& tag, ACSChunkRef& out) {
    switch (tag.type) {
    case kFieldFloat: return ExportFloat(tag, out);
    case kFieldString: return ExportString(tag, out);
    case kFieldInt: return ExportInt(tag, out);
    case kFieldBool: return ExportBool(tag, out);
    case kFieldVector2: return ExportVector2(tag, out);
    case kFieldVector3: return ExportVector3(tag, out);
    case kFieldVector4: return ExportVector4(tag, out);
    case kFieldVector5: return ExportVector5(tag, out);
    case kFieldFloatList: return ExportFloatList(tag, out);
    case kFieldComboBox: return ExportComboBox(tag, out);
    case kFieldIntComboBox: return ExportIntComboBox(tag, out);
    case kFieldListBox: return ExportListBox(tag, out);
    case kFieldDoubleString: return ExportDoubleString(tag, out);
    case kFieldKuid: return ExportKuid(tag, out);
    case kFieldFilePath: return ExportFilePath(tag, out);
    case kFieldFilePathEdit: return ExportFilePathEdit(tag, out);
    case kFieldStringKuid: return ExportStringKuid(tag, out);
    case kFieldKuidBrowser: return ExportKuidBrowser(tag, out);
    case kFieldStringKuidBrowser: return ExportStringKuidBrowser(tag, out);
    default: return ExportUnknown(tag, out);
    }
}

bool Container::ExportFloat(Tag& tag, ACSChunkRef& out) {
    const bool passed = RunValidationConditions(tag);
    // atof turns an empty or unreadable text into 0, so it is up to the tag's conditions to refuse
    // one.
    out.SetFloat(tag.name, static_cast<float>(std::atof(tag.value.c_str())));
    return passed;
}

// An empty text fails with message 103 and skips the tag's conditions, since there is nothing for
// them to look at. It is still written, as an empty entry.
bool Container::ExportString(Tag& tag, ACSChunkRef& out) {
    bool passed = true;
    if (tag.value.IsEmpty()) {
        // Sounds of configs before build 3.1 may leave their texts empty.
        const bool oldSound = DataManager::Instance()->GetCurrentBuild() * 100.0f < 310.0f && tag.parent &&
                              tag.parent->GetName() == Names::kSound;
        if (!oldSound) {
            Msg::KeyedError(103, {tag.name.c_str(), ParentName(tag)}, &tag);
            passed = false;
        }
    } else {
        passed = RunValidationConditions(tag);
    }
    out.SetString(tag.name, tag.value.View());
    return passed;
}

bool Container::ExportInt(Tag& tag, ACSChunkRef& out) {
    const bool passed = RunValidationConditions(tag);
    out.SetInt(tag.name, ValueAsInt(tag));
    return passed;
}

bool Container::ExportBool(Tag& tag, ACSChunkRef& out) {
    const bool passed = RunValidationConditions(tag);
    // Exactly "1" is true. Any other text, "yes" for one, is written as 0 without a message from
    // here.
    out.SetInt(tag.name, tag.value.View() == "1" ? 1 : 0);
    return passed;
}

// Both checks run before they are combined, so a bad size does not hide a failed condition. The
// list is written with as many numbers as were read, whatever `size` asks for.
bool Container::ExportVector(Tag& tag, ACSChunkRef& out, int32_t size) {
    const bool conditions = RunValidationConditions(tag);
    const bool sized = CheckArraySizeValue(&tag, size);
    out.SetFloats(tag.name, ParseFloatList(tag.value.View()));
    return conditions && sized;
}

bool Container::ExportFloatList(Tag& tag, ACSChunkRef& out) {
    const bool passed = RunValidationConditions(tag);
    out.SetFloats(tag.name, ParseFloatList(tag.value.View()));
    return passed;
}

// Shared by the two list types, which differ in the message for an empty value. That message alone
// does not fail the export.
bool Container::ExportListedText(Tag& tag, ACSChunkRef& out, uint32_t emptyMessage) {
    if (tag.value.IsEmpty()) Msg::KeyedError(emptyMessage, {tag.name.c_str(), ParentName(tag)}, &tag);
    bool listed = true;
    DataManager& manager = *DataManager::Instance();
    Container* parent = tag.parent;
    // The rest concerns a value that is not referenced under its source. The mesh is not asked for
    // the attachment point; a missing reference together with a cached mesh is what counts as the
    // fault.
    if (tag.registeredSource && parent && !manager.IsNameReferenced(tag.value, tag.source)) {
        const Vex::PString& kind = parent->GetKind();
        if (tag.source == Names::kAttachment && kind == Names::kMeshElement) {
            bool anyParentTag = false;
            // Follows each "att-parent" tag to the siblings of that name. A sibling without a
            // preview object causes no message, because there is no mesh to name in it.
            for (const Tag* attParent : parent->GetTags()) {
                if (attParent->name != Names::kAttParent) continue;
                anyParentTag = true;
                if (!parent->GetParent()) continue;
                for (const Container* sibling : parent->GetParent()->GetChildren()) {
                    if (sibling->GetName() != attParent->value) continue;
                    if (const PreviewObject* mesh = manager.GetPreviewObject(sibling)) {
                        Msg::KeyedError(104, {tag.value.c_str(), parent->GetName().c_str(), ShortMeshPath(*mesh)},
                                        &tag);
                        listed = false;
                    }
                }
            }
            // Without any "att-parent" it is unknown which mesh the attachment should belong to.
            if (!anyParentTag) {
                Msg::KeyedError(118, {parent->GetName().c_str()}, &tag);
                listed = false;
            }
        } else if (tag.source == Names::kAttachment &&
                   (kind == Names::kEffectCorona || kind == Names::kEffectAttachment)) {
            // For these effects the mesh belongs to the node two levels above the effect. If there
            // is no such node, or it has no preview object, the value passes.
            const Container* above = parent->GetParent() ? parent->GetParent()->GetParent() : nullptr;
            if (const PreviewObject* mesh = above ? manager.GetPreviewObject(above) : nullptr) {
                Msg::KeyedError(104, {tag.value.c_str(), parent->GetName().c_str(), ShortMeshPath(*mesh)}, &tag);
                listed = false;
            }
        } else if (!manager.GetMeshProblem() && !manager.GetAlias()) {
            Msg::KeyedError(199, {tag.name.c_str(), tag.value.c_str(), NodePath(parent)}, &tag);
            listed = false;
        }
    }
    // Runs even for an unlisted value, so that both kinds of problem show in one pass.
    const bool conditions = RunValidationConditions(tag);
    out.SetString(tag.name, tag.value.View());
    return listed && conditions;
}

bool Container::ExportComboBox(Tag& tag, ACSChunkRef& out) { return ExportListedText(tag, out, 101); }

bool Container::ExportListBox(Tag& tag, ACSChunkRef& out) { return ExportListedText(tag, out, 102); }

// Unlike the text lists, the value is not looked up in a registered source. An empty one is
// reported, written as 0 and does not fail by itself.
bool Container::ExportIntComboBox(Tag& tag, ACSChunkRef& out) {
    if (tag.value.IsEmpty()) Msg::KeyedError(101, {tag.name.c_str(), ParentName(tag)}, &tag);
    const bool passed = RunValidationConditions(tag);
    out.SetInt(tag.name, ValueAsInt(tag));
    return passed;
}

// The name is data from the config here, so it is checked too. An empty value is just a warning,
// yet it fails the export.
bool Container::ExportDoubleString(Tag& tag, ACSChunkRef& out) {
    bool passed = true;
    if (tag.name.IsEmpty()) {
        Msg::KeyedError(97, {tag.name.c_str(), ParentName(tag)}, &tag);
        passed = false;
    }
    if (tag.value.IsEmpty()) {
        Msg::KeyedWarning(96, {tag.name.c_str(), ParentName(tag)}, &tag);
        passed = false;
    }
    if (!RunValidationConditions(tag)) passed = false;
    // Lowered last, so the messages and conditions above see the name as it was written. The tag
    // keeps the lowered name.
    LowerCasePString(tag.name);
    out.SetString(tag.name, tag.value.View());
    return passed;
}

bool Container::ExportKuid(Tag& tag, ACSChunkRef& out) {
    const bool passed = RunValidationConditions(tag);
    out.SetKUID(tag.name, ValueAsKuid(tag));
    return passed;
}

// An empty path or a failed condition fails the export; an extension that does not suit the
// datatype is reported but passes. Other datatypes have no extension check.
bool Container::ExportPath(Tag& tag, ACSChunkRef& out, bool editable) {
    bool passed = true;
    if (tag.value.IsEmpty()) {
        Msg::KeyedError(96, {tag.name.c_str(), ParentName(tag)}, &tag);
        passed = false;
    }
    Vex::FilePath path(tag.value.View());
    // Works on a local copy: "a/b.lm.txt" becomes "a\b.lm.txt" in the output, while the conditions
    // still read the tag's own text.
    path.ReplaceForwardSlashes();
    if (tag.datatype == Names::kMeshes) {
        // The editable form takes any "txt" file, the other one just "lm.txt". So "b.txt" gives
        // message 95 for a plain file path and none for an editable one.
        const bool known = editable ? HasOneOf(path, {"im", "lm", "txt", "pm"})
                                    : HasOneOf(path, {"im", "lm", "lm.txt", "pm"});
        if (!known) Msg::KeyedError(95, {tag.name.c_str(), ParentName(tag)}, &tag);
    } else if (tag.datatype == Names::kImage) {
        if (!HasOneOf(path, {"bmp", "tga", "jpg", "texture", "txt"})) {
            Msg::KeyedError(94, {tag.name.c_str(), ParentName(tag)}, &tag);
        }
    } else if (tag.datatype == Names::kAnimation) {
        if (!path.IsExt("kin")) Msg::KeyedError(93, {tag.name.c_str(), ParentName(tag)}, &tag);
    }
    if (!RunValidationConditions(tag)) passed = false;
    // Comes after the checks, which need the full extension. "door.lm.txt" is written as
    // "door.lm".
    if (path.IsExt("txt")) path.RemoveExtension();
    out.SetString(tag.name, path.View());
    return passed;
}

bool Container::ExportFilePath(Tag& tag, ACSChunkRef& out) { return ExportPath(tag, out, false); }

bool Container::ExportFilePathEdit(Tag& tag, ACSChunkRef& out) { return ExportPath(tag, out, true); }

bool Container::ExportStringKuid(Tag& tag, ACSChunkRef& out) {
    bool passed = true;
    if (tag.name.IsEmpty()) {
        Msg::KeyedError(97, {tag.name.c_str(), ParentName(tag)}, &tag);
        passed = false;
    }
    if (!RunValidationConditions(tag)) passed = false;
    LowerCasePString(tag.name);
    out.SetKUID(tag.name, ValueAsKuid(tag));
    return passed;
}

bool Container::ExportKuidBrowser(Tag& tag, ACSChunkRef& out) {
    const bool conditions = RunValidationConditions(tag);
    // Called before the results are combined, so the reference is looked at even when a condition
    // has failed.
    const bool references = CheckKuidReferences(tag);
    out.SetKUID(tag.name, ValueAsKuid(tag));
    return conditions && references;
}

// Differs from ExportStringKuid in two ways: the referenced asset is checked, and the tag's name
// keeps its case.
bool Container::ExportStringKuidBrowser(Tag& tag, ACSChunkRef& out) {
    bool passed = true;
    if (tag.name.IsEmpty()) {
        Msg::KeyedError(97, {tag.name.c_str(), ParentName(tag)}, &tag);
        passed = false;
    }
    if (!RunValidationConditions(tag)) passed = false;
    if (!CheckKuidReferences(tag)) passed = false;
    out.SetKUID(tag.name, ValueAsKuid(tag));
    return passed;
}

// Field types without a routine of their own are written as text; their conditions are not run.
bool Container::ExportUnknown(Tag& tag, ACSChunkRef& out) {
    out.SetString(tag.name, tag.value.View());
    return true;
}

} // namespace KexLib
