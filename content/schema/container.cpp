// The schema side of a validation node: its life, the finding of its schema entry, the
// loading of its definitions with inheritance and the making of child nodes.
#include "content/container.h"

#include <algorithm>
#include <cstdlib>

#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/kex_names.h"
#include "content/schema/kind_schema.h"
#include "content/schema/schema_messages.h"
#include "content/upgrade/legacy_config_upgrade.h"
#include "vex/base/ascii.h"
#include <string>

namespace KexLib {

namespace Msg = SchemaMessages;

// Turns a config tree and the kind schema into validation nodes and starts the check on them.
// Validate brings an old config up to date, picks the schema entry, fills the node through
// LoadSchema and LoadValidation and hands over to CheckTags. The find, select and create methods
// resolve the definition, type and node of a child. Inherited definitions are merged before an
// entry's own, so the entry wins. The nodes share the manager's schema and caches, so Validate
// takes a lock and the destructor removes the node from them. This counter holds the number of
// live nodes.
std::atomic<int32_t> Container::liveCount_{0};

Container::Container() { ++liveCount_; }

Container::Container(const Vex::PString& name) : name_(name) { ++liveCount_; }

// Deletes the tags of all three lists and the whole subtree below the node. Pointers to its tags
// or children are dead afterwards.
Container::~Container() {
    extensions_.reset();
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->RemoveByOwner(this);
    // The manager may be gone before the node, so each use of it below depends on this pointer.
    DataManager* manager = DataManager::HasInstance() ? DataManager::Instance() : nullptr;
    if (manager) manager->RemoveContainerCache(this);
    --liveCount_;
    for (std::vector<Tag*>* list : {&tags_, &firstTags_, &optionalTags_}) {
        for (Tag* tag : *list) delete tag;
        list->clear();
    }
    if (manager) manager->RemoveContainer(this);
    // The slot is nulled before the delete because the child's own destructor looks for itself in
    // this list. It then finds nothing and erases nothing; an erase here would invalidate the
    // loop's iterators.
    for (Container*& child : children_) {
        Container* doomed = child;
        child = nullptr;
        delete doomed;
    }
    children_.clear();
    // A node deleted on its own leaves its parent's list. One without a parent ends a whole
    // validation, so the cached data and the named lists gathered for it go too.
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end()) siblings.erase(it);
    } else if (manager) {
        manager->PurgeCache();
        manager->ClearNamedList(Names::kAttachedTrack);
        manager->ClearNamedList(Names::kQueues);
        manager->ClearNamedList(Names::kMeshTable);
    }
}

bool Container::Validate(ACSChunkRef config) {
    // The load merges inherited conditions into the shared schema: one validation at a time.
    ValidationLock().Lock();
    const bool passed = ValidateLocked(config);
    ValidationLock().Unlock();
    return passed;
}

// Needs the validation lock held. Returns false with message 115 for a config without a kind and
// with 112 for a kind the schema lacks; otherwise the result is that of CheckTags.
bool Container::ValidateLocked(ACSChunkRef config) {
    DataManager& manager = *DataManager::Instance();
    // The added 0.001 keeps the truncation below from losing a step: a stored 2.8999998 gives
    // 290.09 and so 290, where the bare value would give 289. A config without a build number
    // counts as 1.3, that is 130. The manager keeps the sum, offset included.
    const float sum = config.GetFloat(Names::kKorvalBuild, 1.3f) + 0.001f;
    manager.SetCurrentBuild(sum);
    const int32_t build = static_cast<int32_t>(sum * 100.0f);
    // The config itself is changed and marked 2.9, but `build` and the manager's current build
    // keep the old number. The track choice further down relies on that.
    if (build < 290) {
        UpgradeLegacyConfig(config);
        config.SetFloat(Names::kKorvalBuild, 2.9f);
    }

    const Vex::PString kind(config.GetString(Names::kKind));
    if (kind.IsEmpty()) {
        Msg::PlainError(115);
        return false;
    }

    // Some config kinds have several schema entries, chosen by the config's contents. ConfigKind
    // in the export maps the choice back, so a new split needs a line there as well.
    Vex::PString schemaKind = kind;
    if (kind == Names::kBridge) {
        const float height = config.GetFloat(Names::kHeight, 0.0f);
        // The sign of the height decides: -2 stays a bridge, 3 becomes a tunnel, and anything
        // within 0.001 of zero is a double track.
        schemaKind = height < -0.001f ? Names::kBridge : height > 0.001f ? Names::kTunnel : Names::kDoubleTrack;
    } else if (kind == Names::kTrack && build < 290) {
        // Applies to configs that were below 2.90 on arrival. A chunky mesh is looked for first,
        // so a config with both children becomes a chunky track.
        schemaKind = config.HasChild(Names::kChunkyMesh) ? Names::kChunkyTrack
                     : config.HasChild(Names::kUnitMesh) ? Names::kMeshReducingTrack
                                                          : Names::kObsoleteTrack;
    } else if (kind == Names::kScenery && config.HasChild(Names::kTrackside)) {
        schemaKind = Names::kSceneryTrackside;
    }

    const ACSChunkRef entry = FindKindSchemaEntry(schemaKind);
    if (entry.IsEmpty()) {
        Msg::PlainError(112);
        return false;
    }

    // The node's config, schema and kind are put in place before LoadSchema, which looks up
    // inherited entries and makes tags that point at this node.
    SetConfig(config);
    SetSchemaSoup(manager.GetKindSchema());
    name_ = schemaKind;
    parent_ = nullptr;
    index_ = 0;
    kind_ = schemaKind;
    topNode_ = true;

    // With true, compulsory values get no tag at this point; optional values and all elements are
    // still loaded.
    LoadSchema(entry, true);
    LoadValidation(entry, this);
    // Set before CheckTags runs. In the export the same flag silences message 199 for a value that
    // is not in its list.
    if (config.HasChild(Names::kAlias)) {
        manager.SetAlias(true);
        Msg::PlainWarning(119);
    }
    return CheckTags(config, entry, this);
}

ACSChunkRef Container::GetSchemaEntry(const Vex::PString& name) const { return schema_.GetContainer(name); }

// Lays the three definition blocks of one entry over what has been gathered so far. The caller
// decides who wins by the order of its calls: ancestors first, the entry itself last.
void Container::MergeEntryBlocks(const ACSChunkRef& entry, ACSChunkRef& possibilities, ACSChunkRef& tagArray,
                                 ACSChunkRef& arrayElements) {
    // A definition given again replaces the earlier one and moves to the end; the
    // definitions stay shared with the schema.
    auto replaceAll = [](const ACSChunkRef& from, ACSChunkRef& into) {
        const uint32_t count = from.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            const Vex::PString name = from.GetChildName(i);
            ACSChunkRef child = from.GetContainerAt(i);
            // A child that is no container comes back empty, so its plain chunk is taken instead
            // and can still replace an earlier definition.
            if (child.IsEmpty()) child = from->GetChild(name);
            // The target becomes a container once there is something to add; a block without
            // children leaves it as it was.
            if (into.IsEmpty()) into.MakeContainer();
            into.RemoveChild(name);
            into->AddChild(name, child);
        }
    };
    replaceAll(entry.GetContainer(Names::kSubpossibilities), possibilities);
    replaceAll(entry.GetContainer(Names::kTagarray), tagArray);
    const ACSChunkRef elements = entry.GetContainer(Names::kArrayElement);
    const uint32_t count = elements.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = elements.GetChildName(i);
        // Array elements are plain strings keyed by name, so a later entry overwrites the text of
        // an earlier one.
        arrayElements.SetString(name, elements.GetString(name));
    }
}

// Starts with an empty chain, because it is given an inherit block and not the entry that block
// belongs to.
void Container::MergeInheritedDefinitions(ACSChunkRef& possibilities, ACSChunkRef& tagArray,
                                          ACSChunkRef& arrayElements, const ACSChunkRef& inherit) {
    std::vector<const ACSChunk*> branch;
    MergeInherited(possibilities, tagArray, arrayElements, inherit, branch);
}

// Goes depth first: the grandparents are merged before the parent, so the nearer entry overrides.
// `branch` holds the entries on the way down and not all those visited, so a shared ancestor is
// merged once for each path. If A inherits B and C, and both inherit D, the order is D, B, D, C,
// and D's second turn replaces what B redefined.
void Container::MergeInherited(ACSChunkRef& possibilities, ACSChunkRef& tagArray, ACSChunkRef& arrayElements,
                               const ACSChunkRef& inherit, std::vector<const ACSChunk*>& branch) {
    if (branch.size() >= static_cast<size_t>(kMaxInheritDepth)) return;
    const uint32_t count = inherit.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = inherit.GetChildName(i);
        // Recorded before the checks, so the list can hold names without a schema entry and the
        // same name more than once.
        inheritedKinds_.push_back(name);
        const ACSChunkRef parent = GetSchemaEntry(name);
        // An entry already on this inherit chain would merge for ever: that branch ends here.
        if (parent.IsEmpty() || std::find(branch.begin(), branch.end(), parent.Get()) != branch.end()) continue;
        branch.push_back(parent.Get());
        const ACSChunkRef grandparents = parent.GetContainer(Names::kInherit);
        if (!grandparents.IsEmpty()) MergeInherited(possibilities, tagArray, arrayElements, grandparents, branch);
        branch.pop_back();
        MergeEntryBlocks(parent, possibilities, tagArray, arrayElements);
    }
}

// Gathers the inherited and own definitions first and makes tags and elements from the merged
// result, so an overridden definition leaves no tag behind.
void Container::LoadSchema(const ACSChunkRef& entry, bool skipCompulsoryValues) {
    ACSChunkRef possibilities, tagArray, arrayElements;
    const ACSChunkRef inherit = entry.GetContainer(Names::kInherit);
    if (!inherit.IsEmpty()) {
        // The entry itself opens the chain, so an inherit chain that leads back to it stops there.
        std::vector<const ACSChunk*> branch{entry.Get()};
        MergeInherited(possibilities, tagArray, arrayElements, inherit, branch);
    }
    MergeEntryBlocks(entry, possibilities, tagArray, arrayElements);

    const uint32_t count = possibilities.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = possibilities.GetChildName(i);
        const ACSChunkRef definition = possibilities.GetContainerAt(i);
        if (definition.IsEmpty() || name.IsEmpty()) continue;
        const Vex::PString kind(definition.GetString(Names::kKind));
        const bool compulsory = definition.GetInt(Names::kCompulsory, 0) != 0;
        if (kind == Names::kElement) {
            const Vex::PString elementType(definition.GetString(Names::kElementType));
            // A compulsory element goes into both lists: one says what must be present, the other
            // what may be.
            if (compulsory) AddCompulsoryElement(elementType);
            AddElement(name, elementType);
        } else if (kind == Names::kValue && (!compulsory || !skipCompulsoryValues)) {
            Tag* tag = MakeTag(this, name, definition, nullptr);
            // A refused tag (its name is taken) ends the load.
            if (!tag) return;
            tag->LoadValidation(definition);
            if (compulsory) {
                // Compulsory values become tags of the node at once, while optional ones wait in
                // their own list. The node owns both.
                AddTag(tag);
            } else {
                optionalTags_.push_back(tag);
            }
        }
    }
    if (!tagArray.IsEmpty()) SetTagArray(tagArray);
    const uint32_t elements = arrayElements.GetChildCount();
    for (uint32_t i = 0; i < elements; ++i) {
        // Array elements carry no name of their own, and AddElement lets empty names repeat, so
        // each one is kept.
        AddElement(Names::kEmpty, Vex::PString(arrayElements.GetString(arrayElements.GetChildName(i))));
    }
}

// Looks up the entry's validation names, inherited ones included, in the table of container checks
// and hangs the matches on `target`, which need not be this node. A name without a row adds
// nothing.
void Container::LoadValidation(const ACSChunkRef& entry, Container* target) {
    ACSChunkRef validation = entry.GetContainer(Names::kValidation);
    MergeInheritedValidation(validation, entry);
    const uint32_t count = validation.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = validation.GetChildName(i);
        for (const auto& row : ContainerValidationConditions()) {
            if (row.name == name) target->AddContainerCondition(row.check, validation.GetContainerAt(i));
        }
    }
}

// The two lists run in parallel: the arguments at an index belong to the check at that index. Both
// must grow together.
void Container::AddContainerCondition(ContainerCheck check, const ACSChunkRef& arguments) {
    conditions_.push_back(check);
    conditionArguments_.push_back(arguments);
}

// The two identity tags are held apart, whatever their case, so that they can lead the output
// wherever they stood in the config. Export reads `tags_` alone, so they are left out until
// MoveFirstTagsToFront has run.
void Container::AddTag(Tag* tag) {
    const std::string_view name = tag->name.View();
    if (Vex::AsciiEqualsNoCase(name, "kuid") || Vex::AsciiEqualsNoCase(name, "username")) {
        firstTags_.push_back(tag);
    } else {
        tags_.push_back(tag);
    }
}

void Container::MoveFirstTagsToFront() {
    // Keeps the order of the first tags among themselves. Emptying the list afterwards matters
    // because the destructor deletes the tags of both lists, and a tag in two of them would be
    // deleted twice.
    tags_.insert(tags_.begin(), firstTags_.begin(), firstTags_.end());
    firstTags_.clear();
}

// Names and definitions are parallel lists. A name already present keeps its first definition;
// empty names are exempt from that test. An element type the schema lacks is stored as an empty
// definition.
void Container::AddElement(const Vex::PString& name, const Vex::PString& elementType) {
    if (!name.IsEmpty() && std::find(elementNames_.begin(), elementNames_.end(), name) != elementNames_.end()) return;
    elementNames_.push_back(name.IsNull() ? Names::kEmpty : name);
    elementDefinitions_.push_back(GetSchemaEntry(elementType));
}

void Container::AddCompulsoryElement(const Vex::PString& elementType) {
    compulsoryElements_.push_back(GetSchemaEntry(elementType));
}

// Returns null after message 110 when the schema has no such kind. The child points to its parent
// but is not put into the parent's child list here; until the caller links it, the caller owns it.
Container* Container::CreateChildContainer(const Vex::PString& name, Container* parent, const Vex::PString& kind,
                                           int32_t index, const ACSChunkRef& config) {
    const ACSChunkRef entry = GetSchemaEntry(kind);
    if (entry.IsEmpty()) {
        Msg::Error(110, {kind.c_str()}, parent);
        return nullptr;
    }
    auto* child = new Container();
    child->name_ = name;
    child->parent_ = parent;
    child->kind_ = kind;
    child->index_ = index;
    child->SetSchemaSoup(DataManager::Instance()->GetKindSchema());
    child->SetConfig(config);
    // When set, Export writes the child under this name instead of its own.
    child->savingName_ = Vex::PString(entry.GetString(Names::kSavingname));
    return child;
}

// Tries the exact name first, then the entry's array element, and last, for a numeric name, the
// first possibility marked as a numbered array. An empty result means that the name is not allowed
// here.
ACSChunkRef Container::FindSubDefinition(const ACSChunkRef& entry, const Vex::PString& name) const {
    const ACSChunkRef possibilities = entry.GetContainer(Names::kSubpossibilities);
    ACSChunkRef definition = possibilities.GetContainer(name);
    if (!definition.IsEmpty()) return definition;
    if (entry.HasChild(Names::kArrayElement)) return entry.GetContainer(Names::kArrayElement);
    // strtol gives 0 both for zero and for text that is no number, so zero needs its own
    // comparison. Leading digits are enough: "12x" counts as 12.
    if (name == Names::kZero || std::strtol(name.c_str(), nullptr, 10) != 0) {
        const uint32_t count = possibilities.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            const ACSChunkRef candidate = possibilities.GetContainerAt(i);
            if (candidate.GetInt(Names::kNumarray, 0) != 0) return candidate;
        }
    }
    return ACSChunkRef();
}

// A definition the entry gives itself comes before the two prefix rules. String tables borrow the
// entry's general string-table definition, while smoke takes a schema entry of its own. Message
// 108 reports a schema without that entry; the other failures are silent and left to the caller.
bool Container::FindChildDefinition(const ACSChunkRef& entry, const Vex::PString& name, Container* owner,
                                    ACSChunkRef& definition) {
    definition = FindSubDefinition(entry, name);
    if (!definition.IsEmpty()) return true;
    const std::string_view text = name.View();
    if (text.starts_with("string-table-")) {
        definition = FindSubDefinition(entry, Names::kStringTable);
        return !definition.IsEmpty();
    }
    if (text.starts_with("smoke")) {
        definition = GetSchemaEntry(Names::kSmoke);
        if (!definition.IsEmpty()) return true;
        Msg::Error(108, {}, owner);
        return false;
    }
    return false;
}

// Matches `kind` as a part of the type name: with types "part", "mesh-element" and
// "effect-corona", the kind "corona" picks the third. An empty kind takes the first type that has
// a text, and a kind without a match takes type 0.
Vex::PString Container::SelectContainerType(const ACSChunkRef& definition, const Vex::PString& kind) const {
    const uint32_t count = definition.GetChildCount();
    // The child count is a sufficient limit because each type is itself a child of the definition;
    // gaps in the numbering are skipped.
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::String type = definition.GetString(Vex::PString("container-type" + std::to_string(i)));
        if (!type.empty() && std::string_view(type).find(kind.View()) != std::string_view::npos) {
            return Vex::PString(type);
        }
    }
    return Vex::PString(definition.GetString(Names::kContainerType0));
}

// Looks at the entry's own possibilities, not at inherited ones, and returns the names in schema
// order. A definition with an element text is passed over.
std::vector<Vex::PString> Container::CollectCompulsoryNames(const ACSChunkRef& entry) const {
    std::vector<Vex::PString> names;
    const ACSChunkRef possibilities = entry.GetContainer(Names::kSubpossibilities);
    const uint32_t count = possibilities.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ACSChunkRef definition = possibilities.GetContainerAt(i);
        if (definition.IsEmpty() || definition.GetInt(Names::kCompulsory, 0) == 0) continue;
        if (!definition.GetString(Names::kElement).empty()) continue;
        names.push_back(possibilities.GetChildName(i));
    }
    return names;
}

// Appends to the list, so a second call adds to the names of the first.
void Container::LoadObsoleteNames(const ACSChunkRef& entry) {
    const ACSChunkRef obsolete = entry.GetContainer(Names::kObsoleteTag);
    const uint32_t count = obsolete.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) obsoleteNames_.push_back(obsolete.GetChildName(i));
}

// Takes the first optional tag of that name and leaves the node's other lists alone. It is
// unlinked before it is deleted, or the destructor would delete it again.
void Container::RemoveNestedEntry(const Vex::PString& name) {
    auto it = std::find_if(optionalTags_.begin(), optionalTags_.end(), [&](const Tag* t) { return t->name == name; });
    if (it == optionalTags_.end()) return;
    Tag* doomed = *it;
    optionalTags_.erase(it);
    delete doomed;
}

// Keeps a copy of its own, so later changes to `tree` do not reach it. Once set, Export writes
// these extensions in place of the node's tags and children.
void Container::SetExtensions(const ACSChunkRef& tree) {
    auto holder = std::make_unique<ACSChunkRef>();
    holder->AssignCopyOf(tree);
    extensions_ = std::move(holder);
}

} // namespace KexLib
