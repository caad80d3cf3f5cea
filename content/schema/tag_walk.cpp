// The walk over a config: every value becomes a tag of the node that holds it, every known
// sub-container a child node that is loaded and walked in turn, and compulsory tags that
// the config lacks are added with their defaults.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_manager.h"
#include "content/kex_names.h"
#include "content/schema/kind_schema.h"
#include "content/schema/schema_messages.h"

namespace KexLib {

namespace Msg = SchemaMessages;

namespace {

// Nodes between the owner and the top node, the owner included.
int Depth(const Container* node) {
    // A top node gives 1, its child 2, and null gives 0.
    int depth = 0;
    for (; node; node = node->GetParent()) ++depth;
    return depth;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A numbered tag ("name12", "name3") may use the definition of its first member ("name0")
// when that definition is marked as a sequence.
ACSChunkRef SequenceDefinition(const Vex::PString& name, const ACSChunkRef& entry,
                               const std::vector<ACSChunkRef>& parents) {
    const std::string_view text = name.View();
    std::string first;
    // Two digits are tried first, so "name12" leads to "name0" and not to "name10". The length
    // checks keep at least two characters in front of the digits taken off.
    if (text.size() > 3 && IsDigit(text[text.size() - 1]) && IsDigit(text[text.size() - 2])) {
        first = std::string(text.substr(0, text.size() - 2)) + "0";
    } else if (text.size() > 2 && IsDigit(text.back())) {
        first = std::string(text.substr(0, text.size() - 1)) + "0";
    } else {
        return ACSChunkRef();
    }
    ACSChunkRef definition = FindTagDefinition(Vex::PString(first), entry, parents);
    // An empty definition reads as 0 here as well. Without the sequence mark the numbered name is
    // not covered, and its tag is reported as unknown.
    if (definition.GetInt(Names::kSequence, 0) == 0) return ACSChunkRef();
    return definition;
}

} // namespace

// Walks `config` for `owner`, with `entry` as the schema entry that describes it. Unknown names
// and unusable definitions are reported and skipped; false comes only from a child that could not
// be created, the depth cap or a nested walk that failed, and what was added up to then stays. The
// recursion runs on this same object while `owner` moves down the tree.
bool Container::CheckTags(const ACSChunkRef& config, const ACSChunkRef& entry, Container* owner) {
    DataManager& manager = *DataManager::Instance();
    const ACSChunkRef schema = manager.GetKindSchema();

    std::vector<ACSChunkRef> parents;
    const ACSChunkRef inherit = entry.GetContainer(Names::kInherit);
    const uint32_t parentCount = inherit.GetChildCount();
    // Only direct parents are taken. One that the schema lacks stays in the list as an empty
    // reference, so the look-ups below have to cope with it.
    for (uint32_t i = 0; i < parentCount; ++i) parents.push_back(schema.GetContainer(inherit.GetChildName(i)));

    // The last parent's compulsory names come first, the entry's own last.
    std::vector<Vex::PString> compulsory = CollectCompulsoryNames(entry);
    for (const ACSChunkRef& parent : parents) {
        std::vector<Vex::PString> names = CollectCompulsoryNames(parent);
        // Inserting at the front turns the order round: parents A and B with entry E give the
        // names of B, then A, then E.
        compulsory.insert(compulsory.begin(), names.begin(), names.end());
    }
    LoadObsoleteNames(entry);
    for (const ACSChunkRef& parent : parents) LoadObsoleteNames(parent);

    // Counts the child containers created, not the config's entries, so values between them leave
    // no gaps in the numbers.
    int32_t childCounter = 0;
    const uint32_t count = config.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Vex::PString name = config.GetChildName(i);
        if (config.GetChildKind(name) == kChunkContainer) {
            ACSChunkRef definition;
            // The entry's own definition wins; the parents are asked in order only until one has
            // it.
            bool found = FindChildDefinition(entry, name, owner, definition);
            for (size_t p = 0; !found && p < parents.size(); ++p) {
                if (!parents[p].IsEmpty()) found = FindChildDefinition(parents[p], name, owner, definition);
            }
            if (!found) {
                const bool obsolete = std::find(obsoleteNames_.begin(), obsoleteNames_.end(), name) != obsoleteNames_.end();
                // An obsolete name gets the milder warning only when the entry has parents. Either
                // way the sub-container is skipped with all it holds.
                if (!parents.empty() && obsolete) {
                    if (ErrorHandler* h = ErrorHandler::Instance()) {
                        h->ReportPlainWarning(Msg::Text(117, {name.c_str(), owner->GetName().c_str()}));
                    }
                } else {
                    Msg::Error(107, {name.c_str(), owner->GetName().c_str()}, owner);
                }
                if (name == Names::kDotCache) Msg::PlainError(145);
                continue;
            }
            // Nesting past the depth cap ends the walk as failed.
            if (Depth(owner) >= kMaxInheritDepth) return false;
            // Taken by position and not by name, so two sub-containers of the same name are each
            // walked with their own content.
            const ACSChunkRef sub = config.GetContainerAt(i);
            Container* child = nullptr;
            ACSChunkRef childEntry;
            // The definition's form decides how the child is made: a choice of container types, an
            // element of a fixed type, or a smoke block. The order counts, since a definition with
            // "container-type0" is never tested for the other two.
            if (definition.HasChild(Names::kContainerType0)) {
                // The "kind" written in the sub-container helps to choose among the types the
                // definition offers.
                const Vex::PString type = SelectContainerType(definition, Vex::PString(sub.GetString(Names::kKind)));
                child = CreateChildContainer(name, owner, type, childCounter++, config);
                if (!child) return false;
                manager.AddContainerListEntry(owner->GetName(), child);
                childEntry = GetSchemaEntry(type);
                child->LoadSchema(childEntry, true);
            } else if (Vex::PString(definition.GetString(Names::kKind)) == Names::kElement) {
                const Vex::PString type(definition.GetString(Names::kElementType));
                child = CreateChildContainer(name, owner, type, childCounter++, config);
                if (!child) return false;
                childEntry = GetSchemaEntry(type);
                const ACSChunkRef elements = childEntry.GetContainer(Names::kArrayElement);
                if (childEntry.HasChild(Names::kArrayElement)) {
                    const uint32_t n = elements.GetChildCount();
                    for (uint32_t j = 0; j < n; ++j) {
                        // The number of children sets the range: with three, container-type0 to
                        // container-type2 are asked for, and a number missing among them gives an
                        // empty text and is skipped.
                        const Vex::String text = elements.GetString(Vex::PString("container-type" + std::to_string(j)));
                        if (!text.empty()) child->AddElement(Names::kEmpty, Vex::PString(text));
                    }
                }
                if (childEntry.HasChild(Names::kTagarray)) child->SetTagArray(childEntry.GetContainer(Names::kTagarray));
                // An element type without possibilities of its own has no tags to load in advance.
                if (childEntry.HasChild(Names::kSubpossibilities)) child->LoadSchema(childEntry, true);
            } else if (Vex::PString(definition.GetString(Names::kIcon)) == Names::kSmoke) {
                child = CreateChildContainer(name, owner, Names::kSmoke, childCounter++, config);
                if (!child) return false;
                // A smoke definition describes its own tags, so it serves as the child's entry and
                // no type is looked up.
                childEntry = definition;
                child->LoadSchema(childEntry, true);
            } else {
                // The walk goes on with the next entry; no child has been created at this point.
                Msg::Error(113, {definition.GetString(Names::kKind)}, owner);
                continue;
            }
            LoadValidation(childEntry, child);
            // Attached before it is walked, so the owner already holds the child if the nested
            // walk fails.
            owner->AddChildContainer(child);
            if (!CheckTags(sub, childEntry, child)) return false;
            continue;
        }

        auto it = std::find(compulsory.begin(), compulsory.end(), name);
        // Ticks off one mention only. If a parent and the entry both list the name, the other
        // stays and is dealt with after the loop.
        if (it != compulsory.end()) compulsory.erase(it);
        const std::string_view text = name.View();
        // "description-" and "username-" names share the definition of the plain name, but the tag
        // keeps its full name, ending included.
        const Vex::PString lookup = text.starts_with("description-") ? Names::kDescription
                                    : text.starts_with("username-")  ? Names::kUsername
                                                                     : name;
        ACSChunkRef definition = FindTagDefinition(lookup, entry, parents);
        // A match that is a plain value and not a block does not count as a definition. IsEmpty
        // has to be tested first, since the kind is read through the reference.
        if (definition.IsEmpty() || definition->GetKind() != kChunkContainer) definition = SequenceDefinition(name, entry, parents);
        Tag* tag = MakeTag(owner, name, definition, &config);
        // Null means that the owner already has a tag of this name, so the first of two equal
        // names is kept.
        if (tag) {
            tag->LoadValidation(definition);
            owner->AddTag(tag);
        }
    }

    for (const Vex::PString& name : compulsory) {
        const ACSChunkRef definition = FindTagDefinition(name, entry, parents);
        const bool particle = name == Names::kLifetime || name == Names::kMaxsize || name == Names::kMinsize ||
                              name == Names::kRate || name == Names::kVelocity;
        // These five values are not filled in when the owner has a "file" tag. The check works
        // only because all tags of the config have been added by now.
        if (particle) {
            const auto& held = owner->GetTags();
            if (std::any_of(held.begin(), held.end(), [](const Tag* t) { return t->name == Names::kFile; })) continue;
        }
        Tag* tag = MakeTag(owner, name, definition, &config);
        // Catches a compulsory name listed twice: the tag already exists, so it is neither added
        // nor warned about again.
        if (!tag) continue;
        tag->LoadValidation(definition);
        // The tag was made from its default, and the warning tells that the config lacks it; the
        // walk still succeeds.
        Msg::KeyedWarning(114, {name.c_str()}, tag);
        owner->AddTag(tag);
    }

    // Works on this object and not on `owner`, and runs at the end of each nested walk too. The
    // outermost call comes last, when the walk adds no more tags.
    MoveFirstTagsToFront();
    return true;
}

} // namespace KexLib
