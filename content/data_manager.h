#pragma once
// The content library's process-wide data manager. It loads the data folder ("KexData"
// beside the program): the numbered message table in the user's language, the personal
// details, the form-template lists and, on first use, the kind schema merged from
// "inheritance.txt", "kind.txt" and "container.txt". It also holds what the validators share
// while one asset is checked: its resource database and folder, the config's build, the
// preview objects of its meshes and the named lists of nodes and tags.
//
// The message table is positional: a file with n top-level entries gives n messages, message
// i being the text of the key i written in decimal (empty when that key is missing).
// Message texts are templates expanded by the checked formatter, never by printf.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app_context.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/format.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"
#include "vex/base/sync.h"

class KorvalResourceDatabase;

namespace KexLib {

class Container;
class Tag;

struct PersonalDetails {
    Vex::String author;
    Vex::String license;
    Vex::String organisation;
    Vex::String email;
    Vex::String website;
    bool inputBoxOn = true;
};

// One line of a form-template file: its first word and the rest of the line.
struct FormTemplateEntry {
    Vex::PString word;
    Vex::PString rest;
};
using FormTemplateList = std::vector<FormTemplateEntry>;

// A loaded mesh kept for the checks of one asset, owned by the data manager.
class PreviewObject {
public:
    PreviewObject() = default;
    explicit PreviewObject(Vex::String filePath) : filePath_(std::move(filePath)) {}
    virtual ~PreviewObject() = default;
    virtual bool HasAttachmentPoint(const Vex::PString& name) const = 0;
    // The mesh file the object was loaded from, as the mesh checks named it.
    const Vex::String& GetFilePath() const { return filePath_; }

private:
    Vex::String filePath_;
};

class DataManager {
public:
    // Creates the instance on the data folder and loads it; false when the folder is missing,
    // cannot be listed or holds an entry that cannot be opened as a file. The instance exists
    // afterwards either way. An existing instance is destroyed first.
    static bool CreateInstance(const char* dataFolder, const char* text);
    // The instance; without one, a fatal error (logged, then KorvalEx).
    static DataManager* Instance();
    static bool HasInstance();
    // Tears the instance down (saving the personal details) and deletes it.
    static void Destroy();

    ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    bool AttachApplication(AppContext& app);
    void OnConfigChanged(void*) {}
    void AddTagListEntry(const Vex::PString& name, Tag* tag);
    void AddContainerListEntry(const Vex::PString& name, Container* container);
    // Removes every occurrence of the node from every container list.
    void RemoveContainer(const Container* container);
    void OnListsChanged() {}
    void OnWatchersChanged() {}
    void OnItemsChanged() {}
    void AddTagWatcher(Tag* tag);
    void AddTagItem(Tag* tag);
    // True when a node of the container list `listName` is named `name`, or a preview object
    // has an attachment point of that name.
    bool IsNameReferenced(const Vex::PString& name, const Vex::PString& listName) const;

    // The text of message `number`; empty past the end of the table.
    Vex::PString GetMessageText(uint32_t number) const;
    // Message `number` expanded with its arguments by the checked formatter.
    Vex::String FormatMessage(uint32_t number, std::initializer_list<Vex::FormatArg> args) const;
    size_t GetMessageCount() const;

    void BuildKindSchema();
    ACSChunkRef GetKindSchema() const { return kindSchema_; }

    void SetAssetResourceDatabase(const char* assetFolder, const char* archiveName);
    // The current resource database's name, or the empty folder when there is none; callers
    // join data path, this, the asset folder and the file name.
    Vex::PString GetDataFolder() const;
    const Vex::String& GetAssetFolder() const { return assetFolder_; }
    KorvalResourceDatabase* GetResourceDatabase() const { return resourceDatabase_; }
    void SetCurrentFileName(const char* name) { currentFileName_ = name ? name : ""; }
    const Vex::String& GetCurrentFileName() const { return currentFileName_; }

    // The preview objects of the asset being checked.
    void AddPreviewObject(const Container* owner, std::unique_ptr<PreviewObject> object);
    PreviewObject* GetPreviewObject(const Container* owner) const;
    void PurgeCache();
    void RemoveContainerCache(const Container* container);
    // Empties the named container list ("attached-track", "queues", "mesh-table").
    void ClearNamedList(const Vex::PString& name);
    const std::vector<Container*>* GetContainerList(const Vex::PString& name) const;
    const std::vector<Tag*>* GetTagList(const Vex::PString& name) const;
    const std::vector<Tag*>& GetTagWatchers() const { return tagWatchers_; }
    const std::vector<Tag*>& GetTagItems() const { return tagItems_; }
    void RemoveTag(const Tag* tag);

    void SetFormTemplate(const Vex::String& fileName, FormTemplateList list);
    // The list stored under a file name of the data folder, or null.
    const FormTemplateList* GetFormTemplate(const Vex::String& fileName) const;
    const std::map<Vex::String, FormTemplateList>& GetFormTemplates() const { return formTemplates_; }
    const std::vector<Vex::PString>& GetNewFormList() const { return newForms_; }

    const PersonalDetails& GetPersonalDetails() const { return *personalDetails_; }
    void LoadPersonalDetails();
    // Writes the details atomically; not when the file exists but loaded empty or unreadable.
    // False when a write was due and failed.
    bool SavePersonalDetails() const;
    bool LoadFormTemplates();
    // Loads the table of that language's file in the folder (always true).
    static bool LoadStringTable(const Vex::String& language, std::vector<Vex::PString>& table, const char* folder);
    // "stringtable", the exact-case suffix of the language, ".txt".
    static Vex::String StringTableFileName(const Vex::String& language);
    void ReadLanguageSetting();
    const Vex::String& GetLanguage() const { return language_; }

    void RegisterKorvalBumpVertexType();
    void UnregisterKorvalBumpVertexType();

    const Vex::String& GetDataFolderPath() const { return dataFolder_; }
    Vex::RenderKernel* GetRenderKernel() const { return renderKernel_; }
    Vex::ResourceSystem* GetResourceSystem() const { return resourceSystem_; }

    float GetCurrentBuild() const { return currentBuild_.load(); }
    void SetCurrentBuild(float build) { currentBuild_.store(build); }
    bool GetMeshProblem() const { return meshProblem_.load(); }
    void SetMeshProblem(bool on) { meshProblem_.store(on); }
    bool GetAssetInArchive() const { return assetInArchive_.load(); }
    void SetAssetInArchive(bool on) { assetInArchive_.store(on); }
    bool GetAlias() const { return alias_.load(); }
    void SetAlias(bool on) { alias_.store(on); }

private:
    DataManager();
    bool Init(const char* dataFolder);
    void Teardown();
    Vex::String DataFile(const char* name) const;

    // What was found of personalDetails.txt when it was loaded.
    enum class DetailsFile { Missing, Loaded, Unusable };
    struct PStringLess {
        bool operator()(const Vex::PString& a, const Vex::PString& b) const { return a.Compare(b) < 0; }
    };

    std::atomic<bool> meshProblem_{false};
    std::atomic<bool> assetInArchive_{false};
    Vex::String dataFolder_;
    Vex::String assetFolder_;
    Vex::String currentFileName_;
    ACSChunkRef kindSchema_;
    Vex::ResourceSystem* resourceSystem_ = nullptr;
    Vex::RenderKernel* renderKernel_ = nullptr;
    void* sceneObject_ = nullptr;
    Vex::OS* os_ = nullptr;
    bool schemaBuilt_ = false;
    std::map<const Container*, std::unique_ptr<PreviewObject>> previewCache_;
    PreviewObject* currentPreview_ = nullptr;
    std::unique_ptr<PersonalDetails> personalDetails_;
    DetailsFile detailsFile_ = DetailsFile::Missing;
    std::map<Vex::PString, std::vector<Container*>, PStringLess> containerLists_;
    std::map<Vex::PString, std::vector<Tag*>, PStringLess> tagLists_;
    std::vector<Tag*> tagWatchers_;
    std::vector<Tag*> tagItems_;
    std::map<Vex::String, FormTemplateList> formTemplates_;
    std::vector<Vex::PString> newForms_;
    KorvalResourceDatabase* resourceDatabase_ = nullptr;
    Vex::String resourceDatabaseName_;
    std::atomic<float> currentBuild_{3.1f};
    std::atomic<bool> alias_{false};
    Vex::String language_;
    mutable Vex::Mutex lock_;
    std::vector<Vex::PString> messageTable_;
};

// The locale identifier of a language code, compared without regard to case (0x0C09 for an
// empty or unknown code).
uint32_t LocaleForLanguage(const Vex::String& code);
// Sets the calling thread's locale from the language code.
void SetLanguageLocale(const Vex::String& code);

} // namespace KexLib
