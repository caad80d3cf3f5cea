/*
 * Checks the data manager against small folders written for each test. Most tests write files,
 * call Create and look at the result through Manager(), while the table and locale checks also
 * call the static functions directly. The fixture destroys the instance after each test, which the
 * test for a missing instance relies on. Tests of saving call Destroy themselves, since the
 * personal details reach the disk only then.
 */
#include "content/data_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "content/container.h"
#include "content/data_folder_test_fixture.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_log.h"
#include "vex/base/ascii.h"
#include "vex/sys/locale.h"

namespace KexLib {
namespace {

using Testing::DataFolderTest;

// Copies the texts into plain strings, so whole tables can be compared in one step.
std::vector<std::string> Texts(const std::vector<Vex::PString>& table) {
    std::vector<std::string> out;
    for (const Vex::PString& t : table) out.emplace_back(t.View());
    return out;
}

TEST_F(DataFolderTest, MessageTableIsPositionalOverTheEntryCount) {
    // In the first row three entries make three messages, so key 2 is asked for and found missing
    // while key 5 is out of reach. In the third row one entry makes one message, number 0, which
    // has no text.
    struct Case {
        const char* file;
        std::vector<std::string> table;
    } cases[] = {
        {"0 \"zero\"\n1 \"one\"\n5 \"five\"\n", {"zero", "one", ""}},
        // Keys that are not numbers still count towards the number of messages.
        {"0 \"zero\"\ntitle \"x\"\nnote \"y\"\n2 \"two\"\n", {"zero", "", "two", ""}},
        {"1 \"one\"\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write("stringtable.txt", c.file);
        // Starts with an old entry to show that loading replaces the table instead of appending;
        // the last row must end up empty.
        std::vector<Vex::PString> table{Vex::PString("stale")};
        EXPECT_TRUE(DataManager::LoadStringTable("", table, Folder().c_str()));
        EXPECT_EQ(Texts(table), c.table);
    }
    std::vector<Vex::PString> table;
    // A folder that does not exist still returns true, so callers cannot use the result to detect
    // a missing file.
    EXPECT_TRUE(DataManager::LoadStringTable("", table, (Folder() + "/none").c_str()));
    EXPECT_TRUE(table.empty());

    Write("stringtable.txt", "0 \"zero\"\n1 \"one %s\"\n5 \"five\"\n");
    ASSERT_TRUE(Create());
    EXPECT_EQ(Manager().GetMessageCount(), 3u);
    EXPECT_EQ(Manager().GetMessageText(0).View(), "zero");
    EXPECT_EQ(Manager().GetMessageText(5).View(), "");
    // The largest number must fail the range test in the same way as 5 does.
    EXPECT_EQ(Manager().GetMessageText(0xFFFFFFFFu).View(), "");
    EXPECT_EQ(Manager().FormatMessage(1, {"x"}), "one x");
    // A number does not fit %s, so the placeholder is left in the text rather than read as a
    // string pointer.
    EXPECT_EQ(Manager().FormatMessage(1, {7}), "one %s");
}

// Each row gives both answers for one code: "de" gets the German locale but the plain table,
// because only the file suffix depends on case.
TEST_F(DataFolderTest, LocaleIgnoresCaseButTheTableSuffixIsExact) {
    Write("stringtable.txt", "0 \"plain\"\n");
    Write("stringtable-DE.txt", "0 \"german\"\n");
    Write("stringtable-FR.txt", "0 \"french\"\n");
    struct Case {
        const char* language;
        uint32_t locale;
        const char* file;
        const char* text;
    } cases[] = {
        {"de", 0x0407, "stringtable.txt", "plain"},
        {"DE", 0x0407, "stringtable-DE.txt", "german"},
        {"FR", 0x040C, "stringtable-FR.txt", "french"},
        {"HU", 0x040E, "stringtable.txt", "plain"},
        {"KR", 0x0412, "stringtable.txt", "plain"},
        {"uk", 0x0809, "stringtable.txt", "plain"},
        {"", 0x0C09, "stringtable.txt", "plain"},
        {"XX", 0x0C09, "stringtable.txt", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(LocaleForLanguage(c.language), c.locale);
        SetLanguageLocale(c.language);
        EXPECT_EQ(Vex::GetThreadLocale(), c.locale);
        EXPECT_EQ(DataManager::StringTableFileName(c.language), c.file);
        std::vector<Vex::PString> table;
        DataManager::LoadStringTable(c.language, table, Folder().c_str());
        // Stops here on a wrong size, because the next line reads the first element.
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].View(), c.text);
    }
}

TEST_F(DataFolderTest, FormTemplateLinesSplitAtTheFirstBlankBeforeTheLastCharacter) {
    // With its line feed the line has 301 bytes. The reader returns 255 of them, then 45 and the
    // line feed, which is why two entries are expected below.
    const std::string longLine(300, 'x');
    // The last line has no line end, so its blank is its last character.
    Write("lines.txt", "a b c\nword\nword \n\nx\r\n lead\n" + longLine + "\ntail ");
    Write("other", "single\n");
    Write("newFormTemplate.txt", "Scenery\r\nTRACK\n");
    ASSERT_TRUE(Create());
    const FormTemplateList* list = Manager().GetFormTemplate("lines.txt");
    ASSERT_NE(list, nullptr);
    // Pairs follow the order of the file. " lead" has its blank at position 0, so its word is
    // empty and "lead" is the rest.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "b c"}, {"word", ""},
        // The trimming never takes a text's first character: a trailing blank leaves a rest of
        // just the line feed, and an empty line keeps its line feed as its word.
        {"word", "\n"}, {"\n", ""},
        {"x", ""},    {"", "lead"},
        {std::string(255, 'x'), ""},  // a line buffer holds 255 characters
        {std::string(45, 'x'), ""},
        {"tail ", ""},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const FormTemplateEntry& e : *list) got.emplace_back(std::string(e.word.View()), std::string(e.rest.View()));
    EXPECT_EQ(got, expected);

    // Every file of the folder is a list under its own name.
    for (const char* name : {"lines.txt", "other", "newFormTemplate.txt"}) {
        EXPECT_NE(Manager().GetFormTemplate(name), nullptr) << name;
    }
    // Three, because personalDetails.txt is not written until the instance is destroyed.
    EXPECT_EQ(Manager().GetFormTemplates().size(), 3u);
    std::vector<std::string> forms;
    for (const Vex::PString& f : Manager().GetNewFormList()) forms.emplace_back(f.View());
    // The carriage return is gone, the case is lowered, and "bridge" follows the names from the
    // file.
    EXPECT_EQ(forms, (std::vector<std::string>{"scenery", "track", "bridge"}));
}

TEST_F(DataFolderTest, NewFormListEndsWithBridgeWithoutItsFile) {
    Write("stringtable.txt", "0 \"a\"\n");
    ASSERT_TRUE(Create());
    ASSERT_EQ(Manager().GetNewFormList().size(), 1u);
    EXPECT_EQ(Manager().GetNewFormList()[0].View(), "bridge");
}

TEST_F(DataFolderTest, StartFailsWithoutAUsableDataFolder) {
    EXPECT_FALSE(Create());  // missing
    // A failed start leaves an instance behind, so it has to be destroyed before the next attempt
    // can be judged by itself.
    EXPECT_TRUE(DataManager::HasInstance());
    DataManager::Destroy();
    // Saving at teardown does not create the missing folder.
    EXPECT_FALSE(Exists("personalDetails.txt"));

    // The parent has to exist before a plain file can be written in the folder's place.
    std::filesystem::create_directories(temp_.Path());
    {
        // The inner block closes the stream, so the file is complete before Create runs.
        std::ofstream out(Folder());
        out << "not a folder";
    }
    EXPECT_FALSE(Create());
    DataManager::Destroy();
    std::filesystem::remove(Folder());

    // An entry that cannot be opened as a file.
    Write("a.txt", "x\n");
    // A link without a target appears in the listing but cannot be opened. It still counts as
    // present, so it fails the start instead of being passed over like a file that has vanished.
    std::filesystem::create_symlink(Folder() + "/nowhere", FilePath("b.txt"));
    EXPECT_FALSE(Create());
    DataManager::Destroy();

    std::filesystem::remove(FilePath("b.txt"));
    // With the link gone, the only unusual entry is a sub-folder, which must not fail the start.
    std::filesystem::create_directories(FilePath("sub"));
    EXPECT_TRUE(Create());
}

TEST_F(DataFolderTest, InstanceWithoutDataManagerIsFatal) {
    // Holds only if earlier tests in this process left no instance, which the fixture's TearDown
    // ensures.
    EXPECT_FALSE(DataManager::HasInstance());
    EXPECT_THROW(DataManager::Instance(), KorvalEx);
}

TEST_F(DataFolderTest, PersonalDetailsAreCreatedOnceAndKept) {
    MakeFolder();
    ASSERT_TRUE(Create());
    EXPECT_EQ(Manager().GetPersonalDetails().author, "");
    // With no file yet, this is the default of the structure; after the next start the same value
    // comes from the saved file.
    EXPECT_TRUE(Manager().GetPersonalDetails().inputBoxOn);
    DataManager::Destroy();
    ASSERT_TRUE(Exists("personalDetails.txt"));

    ASSERT_TRUE(Create());
    EXPECT_TRUE(Manager().GetPersonalDetails().inputBoxOn);
    DataManager::Destroy();

    Write("personalDetails.txt", "author \"Ann\"\nemail \"ann@example.org\"\nlicense \"free\"\n");
    ASSERT_TRUE(Create());
    // Refers into the instance, so it must not be used after the Destroy below.
    const PersonalDetails& d = Manager().GetPersonalDetails();
    EXPECT_EQ(d.author, "Ann");
    EXPECT_EQ(d.email, "ann@example.org");
    EXPECT_EQ(d.license, "free");
    EXPECT_EQ(d.organisation, "");
    EXPECT_FALSE(d.inputBoxOn);  // no "isinputboxon" reads as 0
    DataManager::Destroy();
    // Written back at teardown in the program's own form, keys in their fixed order.
    const std::string saved = Read("personalDetails.txt");
    // The saved file begins with the UTF-8 byte order mark, although the text written by hand
    // above had none.
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u);
    // A key that is not found gives npos, the largest value, which breaks the ascending chain
    // below. Only the last key could slip through, so it is compared with npos separately.
    const size_t author = saved.find("author"), organisation = saved.find("organisation"),
                 email = saved.find("email"), website = saved.find("website"), license = saved.find("license"),
                 box = saved.find("isinputboxon");
    EXPECT_TRUE(author < organisation && organisation < email && email < website && website < license &&
                license < box && box != std::string::npos)
        << saved;
    ASSERT_TRUE(Create());
    EXPECT_EQ(Manager().GetPersonalDetails().author, "Ann");
    EXPECT_FALSE(Manager().GetPersonalDetails().inputBoxOn);
    DataManager::Destroy();

    // A file that exists but reads empty is never overwritten with empty texts.
    for (const char* bytes : {"", "}\n"}) {
        // Both texts load without a single entry, which marks the file as unusable; the teardown
        // must then leave its bytes alone.
        Write("personalDetails.txt", bytes);
        ASSERT_TRUE(Create());
        DataManager::Destroy();
        EXPECT_EQ(Read("personalDetails.txt"), bytes);
    }
}

TEST_F(DataFolderTest, SchemaMergeReplacesAndMovesToTheEnd) {
    Write("inheritance.txt", "a\n{\n  n 1\n}\ntrack\n{\n  from \"inheritance\"\n}\n");
    Write("kind.txt", "track\n{\n  from \"kind\"\n}\nb\n{\n  n 2\n}\nplain 5\nb\n{\n  n 3\n}\n");
    Write("container.txt", "c\n{\n  n 4\n}\ntrack\n{\n  from \"container\"\n}\n");
    ASSERT_TRUE(Create());
    // Create does not build the schema, so it is empty until asked for.
    EXPECT_TRUE(Manager().GetKindSchema().IsEmpty());
    Manager().BuildKindSchema();
    ACSChunkRef schema = Manager().GetKindSchema();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < schema.GetChildCount(); ++i) names.emplace_back(schema.GetChildName(i).View());
    // "track" is replaced in each later file and ends up last. The second "b" of kind.txt moves
    // behind "plain", and "a" is never replaced, so it stays first.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "plain", "b", "c", "track"}));
    EXPECT_EQ(schema.GetContainer("track").GetString("from"), "container");
    EXPECT_EQ(schema.GetContainer("b").GetInt("n", 0), 3);
    // "plain 5" is a value and not a container, so the schema keeps its name with an empty
    // container.
    EXPECT_EQ(schema.GetChildKind("plain"), kChunkContainer);
    EXPECT_EQ(schema.GetContainer("plain").GetChildCount(), 0u);

    // Built once for the life of the instance.
    Write("container.txt", "d\n{\n}\n");
    Manager().BuildKindSchema();
    // A second merge would have brought in "d"; the count of five shows that the files were not
    // read again.
    EXPECT_EQ(Manager().GetKindSchema().GetChildCount(), 5u);
}

TEST_F(DataFolderTest, AssetFolderSplitsIntoDatabaseNameAndFolder) {
    MakeFolder();
    const std::string root = temp_.Path() + "/root";
    std::filesystem::create_directories(root + "/A/B");
    // The data path is shared beyond the manager and is read at each SetAssetResourceDatabase
    // call, so it must be set before the rows run.
    SetDataPath(root.c_str());
    ASSERT_TRUE(Create());
    struct Case {
        std::string assetFolder;
        const char* archive;
        const char* name;
        const char* folder;
        bool opened;
    } cases[] = {
        {root + "\\A\\B", "", "A", "B", true},
        {root + "/A/B", nullptr, "A", "B", true},
        {root + "/Z/B", "", "Z", "B", true},           // a folder root opens even before it exists
        {root + "/../A/B", "", "..", "..\\A\\B", false},  // never a folder above the data path
        {temp_.Path() + "/elsewhere/B", "", "", "", false},
        {"in\\archive", "A", "A", "in\\archive", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assetFolder);
        // One manager serves all rows, so each call also has to let go of the database opened by
        // the row before.
        Manager().SetAssetResourceDatabase(c.assetFolder.c_str(), c.archive);
        // For a path that climbs above the data path, only the absence of a database is checked.
        if (c.name[0] == '.') {
            EXPECT_EQ(Manager().GetResourceDatabase(), nullptr);
            continue;
        }
        EXPECT_EQ(Manager().GetDataFolder().View(), c.name);
        // An empty expected folder means that the folder is not compared, as for the path outside
        // the data path.
        if (c.folder[0]) {
            EXPECT_EQ(Manager().GetAssetFolder(), c.folder);
        }
        EXPECT_EQ(Manager().GetResourceDatabase() != nullptr, c.opened);
        if (c.opened) {
            // Root names are kept lower-cased, so two spellings share one database.
            EXPECT_EQ(Manager().GetResourceDatabase()->GetName().View(), Vex::AsciiLowered(c.name));
        }
    }
    DataManager::Destroy();
    // Restored so that later tests do not inherit this test's temporary folder.
    SetDataPath("");
}

// Knows a single attachment point whose name no container here bears, so a hit on it must come
// from the preview cache.
class AttachmentPoints : public PreviewObject {
public:
    bool HasAttachmentPoint(const Vex::PString& name) const override { return name == Vex::PString("a.light0"); }
};

TEST_F(DataFolderTest, ListsWatchersAndPreviewObjects) {
    MakeFolder();
    ASSERT_TRUE(Create());
    DataManager& dm = Manager();
    // Invented addresses suffice because the manager stores and compares tags without reading
    // them; code that dereferenced one would fail here.
    Tag* t1 = reinterpret_cast<Tag*>(0x10);
    Tag* t2 = reinterpret_cast<Tag*>(0x20);
    dm.AddTagWatcher(t1);
    dm.AddTagWatcher(t1);
    dm.AddTagWatcher(t2);
    EXPECT_EQ(dm.GetTagWatchers(), (std::vector<Tag*>{t1, t2}));
    dm.AddTagItem(t1);
    dm.AddTagItem(t1);
    dm.AddTagListEntry("attachment", t1);
    dm.AddTagListEntry("attachment", t2);
    dm.AddTagListEntry("other", t1);
    dm.RemoveTag(t1);
    EXPECT_EQ(dm.GetTagWatchers(), (std::vector<Tag*>{t2}));
    EXPECT_TRUE(dm.GetTagItems().empty());
    EXPECT_EQ(*dm.GetTagList("attachment"), (std::vector<Tag*>{t2}));
    // The list is empty but still exists, so the pointer is not null.
    EXPECT_TRUE(dm.GetTagList("other")->empty());

    // Real nodes are needed here, because IsNameReferenced asks listed containers for their names.
    Container mesh("default"), node("owner");
    dm.AddContainerListEntry("mesh-table", &mesh);
    EXPECT_TRUE(dm.IsNameReferenced("default", "mesh-table"));
    EXPECT_FALSE(dm.IsNameReferenced("default", "queues"));
    EXPECT_FALSE(dm.IsNameReferenced("a.light0", "mesh-table"));
    dm.AddPreviewObject(&node, std::make_unique<AttachmentPoints>());
    // The same question was false before the preview object was added, and is false again once its
    // owner's cache entry is removed.
    EXPECT_TRUE(dm.IsNameReferenced("a.light0", "mesh-table"));
    dm.RemoveContainerCache(&node);
    EXPECT_EQ(dm.GetPreviewObject(&node), nullptr);
    EXPECT_FALSE(dm.IsNameReferenced("a.light0", "mesh-table"));
    dm.ClearNamedList("mesh-table");
    EXPECT_FALSE(dm.IsNameReferenced("default", "mesh-table"));
    // Added again so that PurgeCache has something to drop; the earlier object went with
    // RemoveContainerCache.
    dm.AddPreviewObject(&node, std::make_unique<AttachmentPoints>());
    dm.PurgeCache();
    EXPECT_EQ(dm.GetPreviewObject(&node), nullptr);
}

} // namespace
} // namespace KexLib
