/*
 * Turns a data folder into the state of one process-wide object. CreateInstance runs Init, which
 * reads the language first because it selects the message file, then loads the personal details
 * and the form templates; the kind schema waits for BuildKindSchema. Destroy runs the path
 * backwards: Teardown writes the personal details to the folder, drops previews and the resource
 * database, and the object is deleted. Nodes and tags in the lists are borrowed pointers, whereas
 * preview objects are owned. The mutex covers the message table alone.
 */
#include "content/data_manager.h"

#include <algorithm>

#include "assetdb/archive_cache.h"
#include "assetdb/database_settings.h"
#include "content/container.h"
#include "content/dummy_materials.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_log.h"
#include "core/soup/soup_file.h"
#include "core/text/text_helpers.h"
#include "vex/assets/resource_system.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/sys/locale.h"

namespace KexLib {

namespace {

// Set by CreateInstance and cleared by Destroy. It stays set when Init returns false, so
// HasInstance does not tell whether the load succeeded.
DataManager* g_instance = nullptr;

const char kPersonalDetailsFile[] = "personalDetails.txt";
const char kNewFormTemplateFile[] = "newFormTemplate.txt";
// The order is a precedence: BuildKindSchema lets a later file replace entries of an earlier one,
// so "container.txt" wins over "kind.txt", which wins over "inheritance.txt".
const char* const kSchemaFiles[] = {"inheritance.txt", "kind.txt", "container.txt"};

// Lines as a 256-byte line buffer reads them: each piece ends after a line feed or after
// 255 bytes, whichever comes first, and keeps its line feed.
class LineReader {
public:
    // Borrows the file, which must outlive the reader. The reader fetches up to 4096 bytes ahead,
    // so the file's own position says nothing about the line reached.
    explicit LineReader(Vex::File& file) : file_(file) {}

    // Returns false only when no byte is left; a blank line still counts, as it holds its line
    // feed. A final line of 600 bytes without a line feed comes out as pieces of 255, 255 and 90.
    bool Next(std::string& line) {
        line.clear();
        while (line.size() < kMaxLine) {
            if (pos_ == end_) {
                const int32_t got = file_.Read(buffer_, sizeof buffer_);
                // End of file and a read error are treated alike: bytes already collected are
                // returned as the last line, and the next call reports the end.
                if (got <= 0) break;
                pos_ = 0;
                end_ = static_cast<size_t>(got);
            }
            const char c = buffer_[pos_++];
            line.push_back(c);
            if (c == '\n') break;
        }
        return !line.empty();
    }

private:
    static constexpr size_t kMaxLine = 255;
    Vex::File& file_;
    char buffer_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Removes carriage returns and line feeds from the end, never the first character.
void TrimLineEnd(std::string& text) {
    while (text.size() > 1 && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// The form-template pair of one line: split at the first blank that lies before the line's
// last character.
FormTemplateEntry SplitTemplateLine(std::string line) {
    const size_t blank = line.empty() ? std::string::npos : line.find(' ');
    // "word \n" has its blank at 4 and size 6, so it splits into "word" and "\n". "tail " has its
    // blank at 4 and size 5, so it stays whole, blank included.
    if (blank != std::string::npos && blank + 1 < line.size()) {
        std::string rest = line.substr(blank + 1);
        TrimLineEnd(rest);
        return FormTemplateEntry{Vex::PString(std::string_view(line).substr(0, blank)), Vex::PString(rest)};
    }
    TrimLineEnd(line);
    return FormTemplateEntry{Vex::PString(line), Vex::PString("")};
}

bool SameNoCase(std::string_view a, std::string_view b) {
    // Unequal lengths are refused first, which keeps b[i] within range and stops a prefix from
    // matching.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Vex::AsciiToLower(a[i]) != Vex::AsciiToLower(b[i])) return false;
    }
    return true;
}

struct LanguageEntry {
    const char* code;
    uint32_t locale;
    bool ownTable;  // a message table file of its own ("stringtable-<code>.txt")
};

// Two look-ups share this table under different rules: LocaleForLanguage ignores case, while
// StringTableFileName wants the exact spelling and a true ownTable. Adding a row with true also
// needs its message file in the data folder, or that language gets an empty table.
const LanguageEntry kLanguages[] = {
    {"UK", 0x0809, false}, {"DE", 0x0407, true},  {"FR", 0x040C, true},  {"IT", 0x0410, true},
    {"RU", 0x0419, true},  {"CZ", 0x0405, true},  {"PL", 0x0415, true},  {"ES", 0x0C0A, true},
    {"CH", 0x100C, true},  {"SE", 0x041D, true},  {"CN", 0x0404, true},  {"NL", 0x0413, true},
    {"KR", 0x0412, false}, {"HU", 0x040E, false},
};
constexpr uint32_t kDefaultLocale = 0x0C09;

} // namespace

uint32_t LocaleForLanguage(const Vex::String& code) {
    for (const LanguageEntry& e : kLanguages) {
        if (SameNoCase(code, e.code)) return e.locale;
    }
    return kDefaultLocale;
}

void SetLanguageLocale(const Vex::String& code) { Vex::SetThreadLocale(LocaleForLanguage(code)); }

// ---- instance ----

DataManager::DataManager()
    : personalDetails_(std::make_unique<PersonalDetails>()), containerLists_(), tagLists_() {}

DataManager::~DataManager() {
    // After Destroy this test fails, because Teardown has already released the database and nulled
    // the pointer; that keeps one Open matched by one Release.
    if (resourceDatabase_) ArchiveCache::Release(resourceDatabase_);
    resourceDatabase_ = nullptr;
    previewCache_.clear();
    currentPreview_ = nullptr;
    lock_.Lock();
    messageTable_.clear();
    lock_.Unlock();
}

// The old instance goes first, so its personal details are on disk before the new one reads them,
// which matters when both use the same folder. A null folder becomes an empty string, with which
// Init returns false.
bool DataManager::CreateInstance(const char* dataFolder, const char* /*text*/) {
    Destroy();
    g_instance = new DataManager;
    g_instance->dataFolder_ = dataFolder ? dataFolder : "";
    return g_instance->Init(g_instance->dataFolder_.c_str());
}

DataManager* DataManager::Instance() {
    if (!g_instance) RaiseError("DataManager::Instance> datamanger not initialised");
    return g_instance;
}

bool DataManager::HasInstance() { return g_instance != nullptr; }

void DataManager::Destroy() {
    if (!g_instance) return;
    // The pointer is still set while Teardown runs, so code reached from there can use Instance().
    g_instance->Teardown();
    delete g_instance;
    g_instance = nullptr;
}

// An invalid path yields an empty string, which the personal-details and schema code test before
// they go to the disk.
Vex::String DataManager::DataFile(const char* name) const {
    Vex::FilePath path(dataFolder_);
    path.AddPath(name);
    return path.IsValid() ? Vex::String(path.Text()) : Vex::String();
}

bool DataManager::Init(const char* dataFolder) {
    ReadLanguageSetting();
    lock_.Lock();
    // Runs before the folder is checked, so a failed start still has whatever messages could be
    // read.
    LoadStringTable(language_, messageTable_, dataFolder);
    lock_.Unlock();
    if (!dataFolder || !*dataFolder || !Vex::File::Exists(dataFolder)) return false;
    // Comes before the templates on purpose of order: if LoadFormTemplates fails, Destroy still
    // saves the details that were loaded, not the empty defaults.
    LoadPersonalDetails();
    return LoadFormTemplates();
}

void DataManager::Teardown() {
    // Needs the data folder and the details intact, so it comes before anything is cleared.
    SavePersonalDetails();
    PurgeCache();
    if (resourceDatabase_) ArchiveCache::Release(resourceDatabase_);
    resourceDatabase_ = nullptr;
    tagWatchers_.clear();
    tagItems_.clear();
    formTemplates_.clear();
}

// Only borrows these pointers. Teardown still calls the resource system through PurgeCache, so
// that object has to outlive the instance.
bool DataManager::AttachApplication(AppContext& app) {
    os_ = app.os;
    resourceSystem_ = app.resourceSystem;
    renderKernel_ = app.renderKernel;
    sceneObject_ = app.sceneExtra;
    return true;
}

// ---- language and messages ----

void DataManager::ReadLanguageSetting() {
    GetDatabaseSettingIfAvailable(language_, "internet", "language");
    SetLanguageLocale(language_);
}

Vex::String DataManager::StringTableFileName(const Vex::String& language) {
    Vex::String name("stringtable");
    for (const LanguageEntry& e : kLanguages) {
        // "DE" gives "stringtable-DE.txt"; "de" fails the exact comparison and "HU" has no table
        // of its own, so both give "stringtable.txt".
        if (e.ownTable && language == e.code) {
            name += "-";
            name += e.code;
            break;
        }
    }
    name += ".txt";
    return name;
}

bool DataManager::LoadStringTable(const Vex::String& language, std::vector<Vex::PString>& table, const char* folder) {
    table.clear();
    Vex::FilePath path(folder ? folder : "");
    path.AddPath(StringTableFileName(language));
    ACSChunkRef tree;
    // The result is not checked: a file that cannot be loaded leaves the tree without children,
    // and the table ends up empty.
    if (path.IsValid()) LoadSoupFile(tree, nullptr, path.c_str());
    const uint32_t count = tree.GetChildCount();
    table.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The loop counts entries but looks up by number. With keys 0, 1 and 5 there are three
        // entries, so keys 0, 1 and 2 are asked for: the third message is empty and the text of
        // key 5 is not reached.
        table.emplace_back(Vex::PString(tree.GetString(Vex::PString(std::to_string(i)))));
    }
    return true;
}

Vex::PString DataManager::GetMessageText(uint32_t number) const {
    lock_.Lock();
    // Copied while the lock is held, so the result does not depend on the table afterwards.
    Vex::PString text = number < messageTable_.size() ? messageTable_[number] : Vex::PString("");
    lock_.Unlock();
    return text;
}

Vex::String DataManager::FormatMessage(uint32_t number, std::initializer_list<Vex::FormatArg> args) const {
    // The lock is already released when formatting starts. The temporary text lives until the end
    // of this statement, so the view into it stays valid during the call.
    return Vex::FormatChecked(GetMessageText(number).View(), args);
}

size_t DataManager::GetMessageCount() const {
    lock_.Lock();
    const size_t count = messageTable_.size();
    lock_.Unlock();
    return count;
}

// ---- personal details ----

void DataManager::LoadPersonalDetails() {
    const Vex::String path = DataFile(kPersonalDetailsFile);
    if (path.empty() || !Vex::File::Exists(path.c_str())) {
        // Missing still permits saving, which is how the first teardown creates the file.
        detailsFile_ = DetailsFile::Missing;
        return;
    }
    ACSChunkRef tree;
    if (!LoadSoupFile(tree, nullptr, path.c_str()) || tree.GetChildCount() == 0) {
        // Kept as found: a file that could not be read is never overwritten with empty texts.
        detailsFile_ = DetailsFile::Unusable;
        return;
    }
    detailsFile_ = DetailsFile::Loaded;
    PersonalDetails& d = *personalDetails_;
    d.author = tree.GetString("author");
    d.organisation = tree.GetString("organisation");
    d.email = tree.GetString("email");
    d.website = tree.GetString("website");
    d.license = tree.GetString("license");
    // A file without this key turns the input box off, whereas no file at all leaves the default
    // of on.
    d.inputBoxOn = tree.GetInt("isinputboxon", 0) != 0;
}

bool DataManager::SavePersonalDetails() const {
    // Reports success because no write was due.
    if (detailsFile_ == DetailsFile::Unusable) return true;
    const Vex::String path = DataFile(kPersonalDetailsFile);
    if (path.empty()) return false;
    const PersonalDetails& d = *personalDetails_;
    ACSChunkRef tree;
    // The tree is built afresh, so the file gets just the keys set below, in the order of these
    // calls; other keys of the loaded file are not carried over.
    tree.MakeContainer();
    tree.SetString("author", d.author);
    tree.SetString("organisation", d.organisation);
    tree.SetString("email", d.email);
    tree.SetString("website", d.website);
    tree.SetString("license", d.license);
    tree.SetInt("isinputboxon", d.inputBoxOn ? 1 : 0);
    return SaveSoupFile(tree, nullptr, path.c_str(), "txt");
}

// ---- form templates ----

bool DataManager::LoadFormTemplates() {
    Vex::FilePath pattern(dataFolder_);
    // Takes in all files of the folder, message tables and personal details included, each stored
    // as a list under its own name.
    pattern.AddPath("*.*");
    pattern.ReplaceForwardSlashes();
    std::vector<Vex::FindEntry> entries;
    if (!pattern.IsValid() || !Vex::File::Find(pattern.c_str(), entries)) return false;
    for (const Vex::FindEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        // A sub-folder holds no lines of its own and is passed over.
        if (entry.isFolder) continue;
        Vex::File file;
        if (file.Open(DataFile(entry.name.c_str()).c_str(), 0) != 0) {
            // An entry gone since the listing (the temporary file of another process's atomic
            // save of personalDetails.txt, say) is passed over; one that is there and cannot
            // be read fails the start.
            if (!Vex::FileOps::Exists(DataFile(entry.name.c_str()))) continue;
            return false;
        }
        FormTemplateList list;
        LineReader reader(file);
        std::string line;
        while (reader.Next(line)) list.push_back(SplitTemplateLine(line));
        formTemplates_[Vex::String(entry.name)] = std::move(list);
    }
    Vex::File file;
    // Second reading of this file, now with each line as one lower-cased name instead of a split
    // pair: "Scenery\r\n" becomes "scenery". Without the file the list holds just "bridge".
    if (file.Open(DataFile(kNewFormTemplateFile).c_str(), 0) == 0) {
        LineReader reader(file);
        std::string line;
        while (reader.Next(line)) {
            TrimLineEnd(line);
            Vex::PString form(line);
            LowerCasePString(form);
            newForms_.push_back(form);
        }
    }
    newForms_.push_back(Vex::PString("bridge"));
    return true;
}

void DataManager::SetFormTemplate(const Vex::String& fileName, FormTemplateList list) {
    // Changes memory only. A pointer from GetFormTemplate stays valid and shows the new list, but
    // references to its former entries do not survive.
    formTemplates_[fileName] = std::move(list);
}

const FormTemplateList* DataManager::GetFormTemplate(const Vex::String& fileName) const {
    auto it = formTemplates_.find(fileName);
    return it == formTemplates_.end() ? nullptr : &it->second;
}

// ---- kind schema ----

void DataManager::BuildKindSchema() {
    // Later changes to the files are not seen until a new instance is created.
    if (schemaBuilt_) return;
    kindSchema_ = ACSChunkRef();
    kindSchema_.MakeContainer();
    for (const char* name : kSchemaFiles) {
        ACSChunkRef tree;
        const Vex::String path = DataFile(name);
        if (!path.empty()) LoadSoupFile(tree, nullptr, path.c_str());
        const uint32_t count = tree.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            const Vex::PString entryName = tree.GetChildName(i);
            // Fetched by position because one file may hold the same name twice, and both have to
            // pass through in order.
            ACSChunkRef entry = tree.GetContainerAt(i);
            if (entry.IsEmpty() && tree.GetChildKind(entryName) != kChunkEmpty) {
                // Only containers are schema entries; anything else stands as an empty one.
                entry = ACSChunkRef();
            }
            if (entry.IsEmpty()) entry.MakeContainer();
            // Removes an earlier entry of that name and appends this one at the end.
            kindSchema_.SetChild(entryName, entry);
        }
    }
    schemaBuilt_ = true;
}

// ---- the asset being checked ----

void DataManager::SetAssetResourceDatabase(const char* assetFolder, const char* archiveName) {
    // Released before the new choice is made, so the paths below that open nothing leave no
    // database of the previous asset behind.
    if (resourceDatabase_) ArchiveCache::Release(resourceDatabase_);
    resourceDatabase_ = nullptr;
    const std::string dataPath = GetDataPath();
    // With an archive name the folder is stored exactly as given. Otherwise the database name is
    // derived: for data path R, the folder R\A\B becomes the relative A\B, then database "A" and
    // folder "B".
    if (archiveName && *archiveName) {
        resourceDatabaseName_ = archiveName;
        assetFolder_ = assetFolder ? assetFolder : "";
        resourceDatabase_ = ArchiveCache::Open(Vex::PString(resourceDatabaseName_), dataPath);
        return;
    }
    Vex::FilePath relative(assetFolder ? assetFolder : "");
    relative.ReplaceForwardSlashes();
    if (!relative.IsValid() || !relative.MakeRelativeTo(dataPath) || Vex::FilePath::IsAbsolute(relative.View())) {
        // Outside the data path: no resource database, so the mesh look-ups find nothing.
        resourceDatabaseName_.clear();
        assetFolder_ = relative.Text();
        return;
    }
    // Also takes the first component off `relative`, so the asset folder has to be read after this
    // call.
    const Vex::FilePath first = relative.ExtractFirstPath();
    resourceDatabaseName_ = first.Text();
    assetFolder_ = relative.Text();
    // A first component of ".." (or none) would name a folder outside the data path.
    if (resourceDatabaseName_.empty() || resourceDatabaseName_ == ".." || resourceDatabaseName_ == ".") return;
    resourceDatabase_ = ArchiveCache::Open(Vex::PString(resourceDatabaseName_), dataPath);
}

Vex::PString DataManager::GetDataFolder() const {
    // Gives the database name; the folder the manager was loaded from is GetDataFolderPath.
    return Vex::PString(std::string_view(resourceDatabaseName_));
}

// ---- preview cache and lists ----

void DataManager::AddPreviewObject(const Container* owner, std::unique_ptr<PreviewObject> object) {
    auto& slot = previewCache_[owner];
    // Must precede the assignment, which destroys the owner's earlier object. A new owner starts
    // with a null slot, for which this test is harmless. The owner serves only as a key and is not
    // dereferenced.
    if (slot.get() == currentPreview_) currentPreview_ = nullptr;
    slot = std::move(object);
    currentPreview_ = slot.get();
}

PreviewObject* DataManager::GetPreviewObject(const Container* owner) const {
    auto it = previewCache_.find(owner);
    return it == previewCache_.end() ? nullptr : it->second.get();
}

void DataManager::PurgeCache() {
    previewCache_.clear();
    currentPreview_ = nullptr;
    // Follows the clearing of the previews, so that what only they were using can count as unused.
    if (resourceSystem_) resourceSystem_->DumpUnusedResourcesFromCache();
    Vex::PStringCache::CollectGarbage();
}

void DataManager::RemoveContainerCache(const Container* container) {
    auto it = previewCache_.find(container);
    if (it == previewCache_.end()) return;
    if (it->second.get() == currentPreview_) currentPreview_ = nullptr;
    previewCache_.erase(it);
    OnWatchersChanged();
    OnItemsChanged();
}

void DataManager::AddTagListEntry(const Vex::PString& name, Tag* tag) {
    tagLists_[name].push_back(tag);
    OnListsChanged();
}

void DataManager::AddContainerListEntry(const Vex::PString& name, Container* container) {
    // The first use of a name creates its list, and duplicates are kept. Call RemoveContainer
    // before the node is destroyed, since IsNameReferenced reads the names of listed nodes.
    containerLists_[name].push_back(container);
    OnListsChanged();
}

void DataManager::RemoveContainer(const Container* container) {
    // Emptied lists remain, so GetContainerList still returns non-null for them. The node's
    // preview object is untouched; RemoveContainerCache handles that.
    for (auto& [name, list] : containerLists_) list.erase(std::remove(list.begin(), list.end(), container), list.end());
}

void DataManager::AddTagWatcher(Tag* tag) {
    // Watchers are unique and keep the order of first adding; tag items, by contrast, may repeat.
    if (std::find(tagWatchers_.begin(), tagWatchers_.end(), tag) != tagWatchers_.end()) return;
    tagWatchers_.push_back(tag);
    OnWatchersChanged();
}

void DataManager::AddTagItem(Tag* tag) {
    tagItems_.push_back(tag);
    OnItemsChanged();
}

bool DataManager::IsNameReferenced(const Vex::PString& name, const Vex::PString& listName) const {
    auto it = containerLists_.find(listName);
    if (it != containerLists_.end()) {
        for (const Container* c : it->second) {
            if (c && c->GetName() == name) return true;
        }
    }
    // Preview objects are searched whatever `listName` is, even when no such list exists.
    for (const auto& [owner, object] : previewCache_) {
        if (object && object->HasAttachmentPoint(name)) return true;
    }
    return false;
}

void DataManager::ClearNamedList(const Vex::PString& name) {
    auto it = containerLists_.find(name);
    // The list is emptied but not erased, so pointers from GetContainerList remain valid. An
    // unknown name creates nothing.
    if (it != containerLists_.end()) it->second.clear();
}

const std::vector<Container*>* DataManager::GetContainerList(const Vex::PString& name) const {
    auto it = containerLists_.find(name);
    return it == containerLists_.end() ? nullptr : &it->second;
}

const std::vector<Tag*>* DataManager::GetTagList(const Vex::PString& name) const {
    auto it = tagLists_.find(name);
    return it == tagLists_.end() ? nullptr : &it->second;
}

void DataManager::RemoveTag(const Tag* tag) {
    // Compares addresses without reading the tag. A new collection of tags must be added here too,
    // or it would keep removed ones.
    auto drop = [tag](std::vector<Tag*>& v) { v.erase(std::remove(v.begin(), v.end(), tag), v.end()); };
    for (auto& [name, list] : tagLists_) drop(list);
    drop(tagWatchers_);
    drop(tagItems_);
}

// ---- bump vertex type and dummy materials ----

void DataManager::RegisterKorvalBumpVertexType() { RegisterDummyMaterials(renderKernel_); }
// Destroy does not call this, so whoever registers must also unregister. Registration uses the
// kernel stored by AttachApplication, which is null before that call.
void DataManager::UnregisterKorvalBumpVertexType() { UnregisterDummyMaterials(); }

} // namespace KexLib
