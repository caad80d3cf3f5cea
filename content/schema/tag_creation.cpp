// The making of a node's tags from their schema definitions: the value, the field type, the
// per-type settings and the early checks of list and bool values.
#include <algorithm>
#include <string>

#include "content/asset_inside_path.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/kex_names.h"
#include "content/mesh/mesh_reference.h"
#include "content/schema/schema_messages.h"
#include "core/kuid/kuid.h"
#include "vex/base/ascii.h"
#include "vex/base/path.h"

namespace KexLib {

namespace Msg = SchemaMessages;

namespace {

// True when the form template named by the definition's "source" holds the word, upper and lower
// case being equal. The template is looked up anew on each call.
bool IsWordListed(std::string_view word, const ACSChunkRef& definition) {
    const FormTemplateList* list = DataManager::Instance()->GetFormTemplate(definition.GetString(Names::kSource));
    // A source without a template lists nothing, so a non-empty value checked against it is
    // refused.
    if (!list) return false;
    return std::any_of(list->begin(), list->end(),
                       [&](const FormTemplateEntry& e) { return Vex::AsciiEqualsNoCase(e.word.View(), word); });
}

// The personal detail that a string tag of this name takes in a schema-only load, or null.
const Vex::String* PersonalDetailFor(const Vex::PString& name, const PersonalDetails& details) {
    if (name == Names::kAuthor) return &details.author;
    if (name == Names::kLicense) return &details.license;
    if (name == Names::kOrganisation) return &details.organisation;
    if (name == Names::kContactEmail) return &details.email;
    if (name == Names::kContactWebsite || name == Names::kWebsite) return &details.website;
    return nullptr;
}

} // namespace

// The new tag is in no list yet: the caller owns it until it is handed to a container with AddTag.
Tag* Container::NewTag(int32_t index, Container* parent, const Vex::PString& name) {
    Tag* tag = new Tag();
    tag->index = index;
    tag->parent = parent;
    tag->name = name;
    return tag;
}

// Makes a tag but does not add it to `parent`; the caller does that with AddTag. Returns null when
// the parent already holds a tag of that name, so the first one wins. A null `config` means a load
// from the schema alone. An empty `definition` still gives a tag, of unknown type and with a
// problem reported.
Tag* Container::MakeTag(Container* parent, const Vex::PString& name, const ACSChunkRef& definition,
                        const ACSChunkRef* config) {
    const auto& held = parent->tags_;
    if (std::any_of(held.begin(), held.end(), [&](const Tag* t) { return t->name == name; })) return nullptr;
    // The index is the number of tags held now, so a tag must be added before the next one is
    // made, or both get the same index.
    Tag* tag = NewTag(static_cast<int32_t>(held.size()), parent, name);

    Vex::String value;
    if (config) value = config->GetString(name);
    // An empty config value counts as missing and takes the default too.
    if (value.empty() && definition.HasChild(Names::kDefault)) {
        value = definition.GetString(Names::kDefault);
        // Only a default of "parent" is replaced by the parent's name; the same word written in
        // the config stays as it is.
        if (value == Names::kParent.View()) value = parent->GetName().View();
    }
    tag->value = Vex::PString(value);

    // Drops the optional tag that was made in advance from the schema, or the name would stand
    // among both the tags and the optional tags. A config being passed is enough for this, whether
    // or not it holds the name.
    if (definition.GetInt(Names::kCompulsory, 0) == 0 && config) parent->RemoveNestedEntry(name);
    // The progress text of message 109 ("making tag ...") is dropped by the error handler, so
    // it is not formatted at all: a config walk makes it for every tag.
    LoadTagDefinition(tag, definition, config, parent);
    return tag;
}

// Sets the field type from the definition's "type" and does the work that type needs, which may
// change the tag's value or enter the tag in the data manager's lists. False is returned for the
// three paired string types, whose field type is set all the same; MakeTag ignores the result.
bool Container::LoadTagDefinition(Tag* tag, const ACSChunkRef& definition, const ACSChunkRef* config,
                                  Container* parent) {
    DataManager& manager = *DataManager::Instance();
    tag->definition = definition;
    const Vex::PString type(definition.GetString(Names::kType));
    auto applyDisabled = [&] {
        if (definition.GetInt(Names::kDisabled, 0) != 0) tag->disabled = true;
    };
    auto refuseUnlisted = [&](bool listed) {
        if (listed) return;
        // The warning goes out before the value is emptied, because its text quotes the refused
        // value.
        Msg::KeyedWarning(116, {tag->value.c_str(), tag->name.c_str()}, tag);
        tag->value = Names::kEmpty;
    };

    if (type == Names::kString) {
        tag->type = kFieldString;
        // Here the personal detail replaces even the schema's default: with the author detail
        // "Ann", a default of "def-author" becomes "Ann". With a config the default stands.
        if (!config) {
            if (const Vex::String* detail = PersonalDetailFor(tag->name, manager.GetPersonalDetails())) {
                tag->value = Vex::PString(*detail);
            }
        }
        applyDisabled();
        if (definition.HasChild(Names::kFilter)) tag->filter = Vex::PString(definition.GetString(Names::kFilter));
    } else if (type == Names::kInt) {
        tag->type = kFieldInt;
        applyDisabled();
    } else if (type == Names::kFloat) {
        tag->type = kFieldFloat;
        applyDisabled();
    } else if (type == Names::kBool) {
        tag->type = kFieldBool;
        // A value other than 0 or 1 is reported but kept, so "yes" stays "yes"; an empty value
        // passes without a warning.
        if (!tag->value.IsEmpty() && tag->value != Names::kZero && tag->value != Names::kOne) {
            Msg::KeyedWarning(206, {tag->name.c_str(), parent->GetName().c_str()}, tag);
        }
    } else if (type == Names::kListbox) {
        tag->type = kFieldListBox;
        if (!tag->value.IsEmpty()) refuseUnlisted(IsListBoxValueListed(tag->value, definition));
    } else if (type == Names::kCombobox) {
        tag->type = kFieldComboBox;
        const Vex::PString source(definition.GetString(Names::kSource));
        if (source == Names::kAttachment) {
            // Attachment values are not checked against a template. A unique attachment goes into
            // the manager's item list, any other into its watcher list.
            if (definition.GetInt(Names::kUnique, 0) != 0) {
                manager.AddTagItem(tag);
            } else {
                manager.AddTagWatcher(tag);
            }
            tag->source = source;
            tag->registeredSource = true;
        } else if (source == Names::kMeshTable || source == Names::kAttachedTrack || source == Names::kQueues) {
            // These three sources share one kind of list, kept by source name. As with
            // attachments, the manager holds the tag's pointer from here on, and the tag has to
            // leave the list when it is deleted.
            manager.AddTagListEntry(source, tag);
            tag->source = source;
            tag->registeredSource = true;
        } else if (!tag->value.IsEmpty()) {
            refuseUnlisted(IsComboBoxValueListed(tag->value, definition));
        }
    } else if (type == Names::kIntcombobox) {
        tag->type = kFieldIntComboBox;
        if (!tag->value.IsEmpty()) refuseUnlisted(IsIntComboBoxValueListed(tag->value, definition));
    } else if (type == Names::kKuid) {
        tag->type = kFieldKuid;
        // A kuid tag is never left empty: it gets the text of a default KUID, "<NULL>".
        if (tag->value.IsEmpty()) tag->value = KUID().ToTagText();
    } else if (type == Names::kFilepath || type == Names::kFilepathedit) {
        tag->type = type == Names::kFilepath ? kFieldFilePath : kFieldFilePathEdit;
        tag->datatype = Vex::PString(definition.GetString(Names::kDatatype));
        tag->filePath = true;
        // A script path names no mesh, so it takes no part in the alias and mesh handling below.
        if (tag->name != Names::kScript) {
            // A config with a "mesh-asset" entry takes its mesh from another asset, so the alias
            // flag is set and the path is not looked up in this asset's folder.
            if (config && config->HasChild(Names::kMeshAsset)) {
                manager.SetAlias(true);
            } else if (StaysInsideAsset(tag->value.View())) {
                Vex::FilePath path(manager.GetAssetFolder());
                path.AddPath(tag->value.View());
                // Null leaves the parent's mesh reference as it was.
                if (PreviewObject* mesh = CheckMeshReference(manager, Vex::PString(path.View()), parent)) {
                    parent->SetMeshReference(mesh);
                }
            }
        }
    } else if (type == Names::kVector2) {
        tag->type = kFieldVector2;
    } else if (type == Names::kVector3 || type == Names::kRgb) {
        tag->type = kFieldVector3;
    } else if (type == Names::kVector4) {
        tag->type = kFieldVector4;
    } else if (type == Names::kVector5) {
        tag->type = kFieldVector5;
    } else if (type == Names::kFloatlist) {
        tag->type = kFieldFloatList;
    } else if (type == Names::kDoublestring) {
        tag->type = kFieldDoubleString;
        return false;
    } else if (type == Names::kStringkuid) {
        tag->type = kFieldStringKuid;
        return false;
    } else if (type == Names::kStringkuidbrowser) {
        tag->type = kFieldStringKuidBrowser;
        return false;
    } else if (type == Names::kKuidbrowser) {
        tag->type = kFieldKuidBrowser;
        if (definition.HasChild(Names::kCategory)) tag->category = Vex::PString(definition.GetString(Names::kCategory));
        if (definition.HasChild(Names::kFilter)) tag->filter = Vex::PString(definition.GetString(Names::kFilter));
    } else {
        // An empty definition ends up here too, since its type reads as empty. The tag is kept, so
        // the report can point to it.
        tag->type = kFieldUnknown;
        ReportUnknownTag(tag, parent);
    }
    return true;
}

// Reports message 107 for a name the schema does not know and 117 for an obsolete one. An unknown
// name is an error at any build; for an obsolete name the build decides between warning and error.
void Container::ReportUnknownTag(const Tag* tag, const Container* parent) const {
    const float build = DataManager::Instance()->GetCurrentBuild();
    const Vex::PString& name = tag->name;
    // Below build 2.5 these three names pass without a report. From 2.5 on they are judged like
    // any other name.
    if ((name == Names::kExclamation || name == Names::kRem || name == Names::kSemicolon) && build < 2.5f) return;
    const std::string_view text = name.View();
    // The prefixes are compared with case: "category-era-1" is obsolete, "Category-era-1" is
    // unknown.
    const bool obsolete = std::find(obsoleteNames_.begin(), obsoleteNames_.end(), name) != obsoleteNames_.end() ||
                          text.starts_with("category-region-") || text.starts_with("category-era-");
    if (!obsolete) {
        // Unknown names are errors, not warnings, whatever the build.
        Msg::KeyedError(107, {name.c_str(), parent->GetName().c_str()}, tag);
    } else if (static_cast<int32_t>(build * 100.0f) > 289) {
        // The build is compared in whole hundredths: 2.851 gives 285 and a warning, 2.951 gives
        // 295 and an error.
        Msg::KeyedError(117, {name.c_str(), parent->GetName().c_str()}, tag);
    } else {
        Msg::KeyedWarning(117, {name.c_str(), parent->GetName().c_str()}, tag);
    }
}

bool Container::IsComboBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const {
    return IsWordListed(value.View(), definition);
}

// Compares text and not numbers, so "01" does not match a listed "1".
bool Container::IsIntComboBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const {
    return IsWordListed(value.View(), definition);
}

// The value may hold several words parted by ";", and one listed word is enough: "foo;Summer"
// passes through "Summer" and is kept whole, while "foo;bar" is refused.
bool Container::IsListBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const {
    const std::string_view text = value.View();
    size_t start = 0;
    // `start` may equal the size, as after a closing ";", where the last part is empty and
    // skipped. After the final part it is size + 1, which ends the loop before substr could throw.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty() && IsWordListed(part, definition)) return true;
        start = end + 1;
    }
    return false;
}

} // namespace KexLib
