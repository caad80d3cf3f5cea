#pragma once
// One node of a config's validation against the kind schema: the top node stands for the
// whole config and its kind, a child node for one sub-container of the config that the
// schema knows. A node loads its definitions from its schema entry (with inheritance), makes
// its tags from those definitions and owns its tags and child nodes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/conditions/validation_conditions.h"
#include "content/tags/tag.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

namespace KexLib {

class PreviewObject;

class Container {
public:
    Container();
    // A node with only its name set.
    explicit Container(const Vex::PString& name);
    virtual ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Checks a config against the schema entry of its kind; true when the walk passed.
    virtual bool Validate(ACSChunkRef config);
    // Loads the node's definitions from a schema entry merged with the entries it inherits.
    virtual void LoadSchema(const ACSChunkRef& entry, bool skipCompulsoryValues);
    // "kuid" and "username" (any case) wait among the first tags, the others join the tags.
    virtual void AddTag(Tag* tag);
    // The kind schema's top-level container of that name, or an empty reference.
    virtual ACSChunkRef GetSchemaEntry(const Vex::PString& name) const;
    // Walks the tags and sub-containers of a config (or config sub-container) for the owner.
    virtual bool CheckTags(const ACSChunkRef& config, const ACSChunkRef& entry, Container* owner);
    // Removes and deletes the first optional tag of that name.
    virtual void RemoveNestedEntry(const Vex::PString& name);
    // Value-list checks against the form-template list named by the definition's "source".
    virtual bool IsComboBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const;
    virtual bool IsIntComboBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const;
    virtual bool IsListBoxValueListed(const Vex::PString& value, const ACSChunkRef& definition) const;
    // Sets the tag's field type and per-type settings; false for the types "doublestring",
    // "stringkuid" and "stringkuidbrowser". `config` may be null (a schema-only load).
    virtual bool LoadTagDefinition(Tag* tag, const ACSChunkRef& definition, const ACSChunkRef* config,
                                   Container* parent);
    virtual bool FindChildDefinition(const ACSChunkRef& entry, const Vex::PString& name, Container* owner,
                                     ACSChunkRef& definition);
    virtual Vex::PString SelectContainerType(const ACSChunkRef& definition, const Vex::PString& kind) const;
    virtual std::vector<Vex::PString> CollectCompulsoryNames(const ACSChunkRef& entry) const;
    virtual void LoadObsoleteNames(const ACSChunkRef& entry);
    // Fills the target's container conditions from the entry's "validation" block, merged in
    // place with the blocks of the entries it inherits.
    virtual void LoadValidation(const ACSChunkRef& entry, Container* target);
    virtual ACSChunkRef FindSubDefinition(const ACSChunkRef& entry, const Vex::PString& name) const;
    virtual Tag* NewTag(int32_t index, Container* parent, const Vex::PString& name);
    // A tag of the parent with its value chosen and its definition loaded, or null when the
    // parent already has a tag of that name. `config` may be null.
    virtual Tag* MakeTag(Container* parent, const Vex::PString& name, const ACSChunkRef& definition,
                         const ACSChunkRef* config);
    // A new child node typed by the schema entry `kind`, or null after reporting that the
    // schema has no such entry.
    virtual Container* CreateChildContainer(const Vex::PString& name, Container* parent, const Vex::PString& kind,
                                            int32_t index, const ACSChunkRef& config);
    virtual void SetExtensions(const ACSChunkRef& tree);
    // Writes the node's tags and child nodes into `out` in canonical form, running each tag's
    // field-type check and conditions and each child's container conditions; true when every
    // check passed.
    virtual bool Export(ACSChunkRef& out);

    void MergeInheritedDefinitions(ACSChunkRef& possibilities, ACSChunkRef& tagArray, ACSChunkRef& arrayElements,
                                   const ACSChunkRef& inherit);
    void MoveFirstTagsToFront();
    void AddElement(const Vex::PString& name, const Vex::PString& elementType);
    void AddCompulsoryElement(const Vex::PString& elementType);
    void AddChildContainer(Container* child) { children_.push_back(child); }
    void AddContainerCondition(ContainerCheck check, const ACSChunkRef& arguments);

    void SetConfig(const ACSChunkRef& config) { config_ = config; }
    ACSChunkRef GetConfig() const { return config_; }
    void SetSchemaSoup(const ACSChunkRef& schema) { schema_ = schema; }
    void SetTagArray(const ACSChunkRef& tagArray) { tagArray_ = tagArray; }
    const ACSChunkRef& GetTagArray() const { return tagArray_; }
    const ACSChunkRef* GetExtensions() const { return extensions_.get(); }

    const Vex::PString& GetName() const { return name_; }
    const Vex::PString& GetKind() const { return kind_; }
    const Vex::PString& GetSavingName() const { return savingName_; }
    int32_t GetIndex() const { return index_; }
    Container* GetParent() const { return parent_; }
    bool IsTopNode() const { return topNode_; }
    const std::vector<Container*>& GetChildren() const { return children_; }
    const std::vector<Tag*>& GetTags() const { return tags_; }
    const std::vector<Tag*>& GetFirstTags() const { return firstTags_; }
    const std::vector<Tag*>& GetOptionalTags() const { return optionalTags_; }
    const std::vector<Vex::PString>& GetObsoleteNames() const { return obsoleteNames_; }
    const std::vector<Vex::PString>& GetElementNames() const { return elementNames_; }
    const std::vector<ACSChunkRef>& GetElementDefinitions() const { return elementDefinitions_; }
    const std::vector<ACSChunkRef>& GetCompulsoryElements() const { return compulsoryElements_; }
    const std::vector<ContainerCheck>& GetContainerConditions() const { return conditions_; }
    const std::vector<ACSChunkRef>& GetContainerConditionArguments() const { return conditionArguments_; }
    const std::vector<Vex::PString>& GetInheritedKinds() const { return inheritedKinds_; }
    PreviewObject* GetMeshReference() const { return meshReference_; }
    void SetMeshReference(PreviewObject* mesh) { meshReference_ = mesh; }

    // Live nodes in the process.
    static int32_t LiveCount() { return liveCount_.load(); }

private:
    bool ValidateLocked(ACSChunkRef config);
    // The field-type checks, one per TagFieldType code: each checks the tag and writes it
    // under its name into `out`; true when the tag passed.
    bool ExportFloat(Tag& tag, ACSChunkRef& out);
    bool ExportString(Tag& tag, ACSChunkRef& out);
    bool ExportInt(Tag& tag, ACSChunkRef& out);
    bool ExportBool(Tag& tag, ACSChunkRef& out);
    bool ExportVector(Tag& tag, ACSChunkRef& out, int32_t size);
    bool ExportVector2(Tag& tag, ACSChunkRef& out) { return ExportVector(tag, out, 2); }
    bool ExportVector3(Tag& tag, ACSChunkRef& out) { return ExportVector(tag, out, 3); }
    bool ExportVector4(Tag& tag, ACSChunkRef& out) { return ExportVector(tag, out, 4); }
    bool ExportVector5(Tag& tag, ACSChunkRef& out) { return ExportVector(tag, out, 5); }
    bool ExportFloatList(Tag& tag, ACSChunkRef& out);
    bool ExportComboBox(Tag& tag, ACSChunkRef& out);
    bool ExportIntComboBox(Tag& tag, ACSChunkRef& out);
    bool ExportListBox(Tag& tag, ACSChunkRef& out);
    bool ExportDoubleString(Tag& tag, ACSChunkRef& out);
    bool ExportKuid(Tag& tag, ACSChunkRef& out);
    bool ExportFilePath(Tag& tag, ACSChunkRef& out);
    bool ExportFilePathEdit(Tag& tag, ACSChunkRef& out);
    bool ExportStringKuid(Tag& tag, ACSChunkRef& out);
    bool ExportKuidBrowser(Tag& tag, ACSChunkRef& out);
    bool ExportStringKuidBrowser(Tag& tag, ACSChunkRef& out);
    bool ExportUnknown(Tag& tag, ACSChunkRef& out);
    // The shared steps of the combobox and listbox checks (empty-value message `emptyMessage`).
    bool ExportListedText(Tag& tag, ACSChunkRef& out, uint32_t emptyMessage);
    // The shared steps of the two file-path checks; `editable` picks the mesh extension list.
    bool ExportPath(Tag& tag, ACSChunkRef& out, bool editable);
    bool RunFieldCheck(Tag& tag, ACSChunkRef& out);
    // Reports a tag whose definition names no known field type (107, or 117 when obsolete).
    void ReportUnknownTag(const Tag* tag, const Container* parent) const;
    // Merges one entry's "subpossibilities", "tagarray" and "array-element" into the blocks.
    static void MergeEntryBlocks(const ACSChunkRef& entry, ACSChunkRef& possibilities, ACSChunkRef& tagArray,
                                 ACSChunkRef& arrayElements);
    void MergeInherited(ACSChunkRef& possibilities, ACSChunkRef& tagArray, ACSChunkRef& arrayElements,
                        const ACSChunkRef& inherit, std::vector<const ACSChunk*>& branch);

    int32_t index_ = -1;
    Vex::PString name_;
    Vex::PString kind_;
    Vex::PString savingName_;
    std::vector<ACSChunkRef> elementDefinitions_;
    std::vector<ACSChunkRef> compulsoryElements_;
    std::vector<Container*> children_;
    std::vector<Tag*> tags_;
    std::vector<Tag*> firstTags_;
    std::vector<Tag*> optionalTags_;
    std::vector<Vex::PString> obsoleteNames_;
    std::vector<Vex::PString> elementNames_;
    ACSChunkRef tagArray_;
    Container* parent_ = nullptr;
    ACSChunkRef config_;
    ACSChunkRef schema_;
    bool topNode_ = false;
    std::vector<ContainerCheck> conditions_;
    std::vector<ACSChunkRef> conditionArguments_;
    std::vector<Vex::PString> inheritedKinds_;
    PreviewObject* meshReference_ = nullptr;
    std::unique_ptr<ACSChunkRef> extensions_;

    static std::atomic<int32_t> liveCount_;
};

} // namespace KexLib
