/*
 * Tests both validation phases directly and then through the hooks the asset database calls. Each
 * test writes a small asset into a temporary content root, makes it current, validates it and
 * compares the log in a short "severity:[number]" form. The fixtures build on each other: the
 * schema fixture supplies the kinds, the next one adds the asset folder and data path, and the
 * last one registers the hooks. The error handler, data manager, data path and hooks are shared
 * state, so set-up and tear-down order matters.
 */
#include "content/asset_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetdb/validation_hooks.h"
#include "content/container.h"
#include "content/error_handler.h"
#include "content/image_files_test_fixture.h"
#include "content/kex_names.h"
#include "content/schema/schema_test_fixture.h"
#include "content/validation_registration.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "vex/base/file_system.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;
using Testing::WriteBmp;
using Testing::WriteFile;

// A kind with a compulsory value and a plain text, and one whose container condition wants
// a texture file. Both accept the tags that the upgrade of an old config fills in.
const char* const kSchema = R"(
thing
{
  top-level 1;
  subpossibilities
  {
    kind { kind "value"; type "string"; }
    korval-build { kind "value"; type "float"; }
    d { kind "value"; type "int"; compulsory 1; }
    label { kind "value"; type "string"; }
    category-era { kind "value"; type "string"; }
    category-class { kind "value"; type "string"; }
    category-region { kind "value"; type "string"; }
    username { kind "value"; type "string"; }
  }
}
skin
{
  top-level 1;
  subpossibilities
  {
    kind { kind "value"; type "string"; }
    korval-build { kind "value"; type "float"; }
    texture { kind "value"; type "string"; }
    category-era { kind "value"; type "string"; }
    category-class { kind "value"; type "string"; }
    category-region { kind "value"; type "string"; }
    username { kind "value"; type "string"; }
  }
  validation { hasvalidtexturefile { } }
}
)";

// A content root with one loose asset folder, "local/asset", as the data path.
class AssetValidationTest : public Testing::SchemaTest {
protected:
    // The data path has to point at the temporary root, because ValidateAssetFiles builds the
    // asset's folder from it. The folder is made here, but no config is written, which one test
    // relies on.
    void SetUp() override {
        StartWithSchema(kSchema);
        SetDataPath(Root().c_str());
        std::filesystem::create_directories(AssetFolder());
    }
    void TearDown() override {
        SetDataPath("");
        Testing::SchemaTest::TearDown();
    }

    std::string Root() const { return root_.Path(); }
    std::string AssetFolder() const { return Root() + "/local/asset"; }
    std::string ConfigPath() const { return AssetFolder() + "/config.txt"; }
    void Config(const std::string& compact) { WriteFile(ConfigPath(), Expand(compact)); }
    void Put(const std::string& name, const std::string& bytes) { WriteFile(AssetFolder() + "/" + name, bytes); }
    void Bmp(const std::string& name, uint32_t w, uint32_t h) { WriteBmp(AssetFolder() + "/" + name, w, h); }

    // Makes the asset current, as the database does before validating it.
    void MakeCurrent(bool inArchive = false) {
        // The archive flag lives in the manager and is not a parameter of ValidateAssetConfig, so
        // a test has to set it before validating.
        Manager().SetAssetInArchive(inArchive);
        Manager().SetAssetResourceDatabase(AssetFolder().c_str(), "");
    }

    // The path is absolute and the root empty, so the config is read straight from the temporary
    // folder.
    bool ValidateConfig(Container* container, ResultsLog& log) {
        return ValidateAssetConfig(ConfigPath().c_str(), log, container, Vex::PString());
    }

    // The log's entries as "severity:text", the text cut after its message number.
    static Strings Entries(const ResultsLog& log) {
        Strings out;
        for (size_t i = 0; i < log.GetMessageCount(); ++i) {
            const std::string text = log.GetMessage(i).text;
            // rfind with position 0 only asks whether the text starts with a bracket. "[114] some
            // text" is cut to "[114]", while a text without a leading bracket, such as
            // "$kex_future_asset", is kept whole.
            const size_t end = text.rfind('[', 0) == 0 ? text.find(']') + 1 : text.size();
            out.push_back(std::to_string(log.GetMessage(i).severity) + ":" + text.substr(0, end));
        }
        return out;
    }

    Vex::Testing::TempFolder root_;
};

// The result and the entries are separate expectations, because a logged error does not always
// mean refusal: an unknown tag logs "3:[107]" and the config still passes.
struct ConfigCase {
    const char* name;
    const char* config;
    bool inArchive;
    bool result;
    Strings entries;
};

TEST_F(AssetValidationTest, ConfigPhaseEarlyReturnsAndSchemaCheck) {
    // The cases sit on both sides of each limit: 3.1 against 3.11 for the newest build, and 2.8
    // against 2.9 for archived configs. The tag "junk" is in no schema, so a missing [107] shows
    // that the schema check was skipped. The same 2.8 config is silent in an archive and reported
    // when loose.
    const std::vector<ConfigCase> cases = {
        {"build 3.1 passes the build test", "kind \"thing\"; korval-build 3.1; d 1", false, true, {}},
        {"warnings of the schema check are copied", "kind \"thing\"; korval-build 3.1", false, true, {"2:[114]"}},
        // Refused before the schema is consulted: the missing kind is not reported.
        {"build 3.11 is refused", "korval-build 3.11", false, false, {"3:$kex_future_asset"}},
        {"build 3.11 is refused in an archive too", "kind \"thing\"; korval-build 3.11", true, false,
         {"3:$kex_future_asset"}},
        {"water in capitals", "kind \"WATER\"; korval-build 2.0; junk 1", false, true, {"2:$kex_obsolete_water"}},
        {"colorbarn skin", "kind \"ColorBarn-Skin\"; korval-build 3.1", false, true, {"2:$kex_obsolete_colorbarn"}},
        {"archived build 2.8 is taken unchecked", "kind \"thing\"; korval-build 2.8; junk 1", true, true, {}},
        {"archived build 2.9 is checked", "kind \"thing\"; korval-build 2.9; d 1; junk 1", true, true, {"3:[107]"}},
        {"loose build 2.8 is checked", "kind \"thing\"; korval-build 2.8; d 1; junk 1", false, true, {"3:[107]"}},
        {"no build reads as 1.3 and is taken in an archive", "kind \"other\"", true, true, {}},
        {"unknown kind", "kind \"other\"; korval-build 3.1", false, false, {"3:[112]"}},
        {"no kind", "korval-build 3.1", false, false, {"3:[115]"}},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config(c.config);
        MakeCurrent(c.inArchive);
        ResultsLog log;
        // A new container and log for each case keep the problems of one config out of the next.
        Container top;
        EXPECT_EQ(ValidateConfig(&top, log), c.result);
        EXPECT_EQ(Entries(log), c.entries);
    }
}

// No config file exists here, so the validator goes on with an empty container whose build reads
// as 1.3, that is 130. Archived, this is below 290 and accepted unchecked; loose, it reaches the
// schema check, which reports the missing kind as [115].
TEST_F(AssetValidationTest, AConfigThatCannotBeLoadedHasNoKindUnlessArchived) {
    for (const bool inArchive : {false, true}) {
        SCOPED_TRACE(inArchive);
        MakeCurrent(inArchive);
        ResultsLog log;
        EXPECT_EQ(ValidateConfig(nullptr, log), inArchive);
        EXPECT_EQ(Entries(log), inArchive ? Strings{} : Strings{"3:[115]"});
    }
}

TEST_F(AssetValidationTest, ALooseOldConfigIsUpgradedAndAFreshNodeKeepsItsProblemsUntilCopied) {
    Config("kind \"thing\"; korval-build 2.8; d 4");
    MakeCurrent();
    ResultsLog log;
    Container top;
    EXPECT_TRUE(ValidateConfig(&top, log));
    // The upgrade shows in the container's own copy of the config: the build was 2.8 in the file
    // and is 2.9 here.
    EXPECT_FLOAT_EQ(top.GetConfig().GetFloat(Names::kKorvalBuild, 0.0f), 2.9f);
    // Without a container a fresh node is used; its problems, which leave with it, are
    // copied first.
    Config("kind \"thing\"; korval-build 3.1; d 1; junk 1");
    ResultsLog second;
    EXPECT_TRUE(ValidateConfig(nullptr, second));
    EXPECT_EQ(Entries(second), Strings{"3:[107]"});
    // The one container still alive is "top"; the fresh one was destroyed inside the call.
    EXPECT_EQ(Container::LiveCount(), 1);
    EXPECT_TRUE(ErrorHandler::Instance()->GetProblems().empty());
}

TEST_F(AssetValidationTest, FilesOfAConfigWithoutEntriesAreNotLookedAt) {
    // A compiled texture without a description would be reported as [186] if the folder were
    // checked, so the empty log and the empty handler show that the check never started.
    Put("lone.texture", "compiled");
    MakeCurrent();
    Container never;
    ResultsLog log;
    EXPECT_TRUE(ValidateAssetFiles(never, log));
    EXPECT_EQ(log.GetMessageCount(), 0u);
    EXPECT_TRUE(ErrorHandler::Instance()->GetProblems().empty());
}

// Files are pairs of name and content; images are pairs of name and width with height, written as
// BMP files.
struct FilesCase {
    const char* name;
    std::string config;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> images;
    bool result;
    Strings entries;
};

// Each case runs the config phase first and then the file phase on the same container. The
// expected entries follow the order of the steps: with an empty label, [191] from the texture
// check stands before [103] from the export. Severity does not decide the result either, since
// [186] is only a warning at build 2.8 and the phase still fails.
TEST_F(AssetValidationTest, FilesPhaseCopiesItsProblemsOnlyOnFailure) {
    const std::string thing = "kind \"thing\"; d 1; korval-build ";
    const std::vector<FilesCase> cases = {
        {"good description", thing + "3.1", {{"a.texture.txt", "Primary=a.bmp\n"}}, {{"a.bmp", {16, 16}}}, true, {}},
        {"compiled texture alone before 2.90", thing + "2.8", {{"a.texture", "c"}}, {}, false, {"2:[186]"}},
        {"compiled texture alone from 2.90", thing + "2.9", {{"a.texture", "c"}}, {}, false, {"3:[186]"}},
        {"primary name in capitals", thing + "3.1", {{"a.texture.txt", "Primary=A.BMP\n"}}, {{"a.bmp", {16, 16}}},
         true, {}},
        {"primary 256x128 with alpha 256x256", thing + "3.1", {{"a.texture.txt", "Primary=p.bmp\nAlpha=q.bmp\n"}},
         {{"p.bmp", {256, 128}}, {"q.bmp", {256, 256}}}, false, {"3:[189]"}},
        // Reported by the texture check, but nothing failed: not copied.
        {"only a convert-tex file", thing + "3.1", {{"u.convert-tex.txt", "Primary=u.bmp\n"}}, {}, true, {}},
        // A failure elsewhere copies the convert-tex report with it.
        {"convert-tex with a failing export", thing + "3.1; label \"\"", {{"u.convert-tex.txt", "Primary=u.bmp\n"}},
         {}, false, {"3:[191]", "3:[103]"}},
        {"container conditions after a passing export", "kind \"skin\"; korval-build 3.1", {}, {}, false,
         {"3:[204]"}},
        {"container conditions that pass", "kind \"skin\"; korval-build 3.1; texture \"a\"",
         {{"a.texture.txt", "Primary=a.bmp\n"}}, {{"a.bmp", {2, 2}}}, true, {}},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the case before would be checked along with the new ones, so the folder is
        // emptied first.
        std::filesystem::remove_all(AssetFolder());
        Config(c.config);
        for (const auto& [name, bytes] : c.files) Put(name, bytes);
        for (const auto& [name, size] : c.images) Bmp(name, size.first, size.second);
        MakeCurrent();
        ResultsLog log;
        Container top;
        // The config phase has to pass without a message; otherwise the entries compared below
        // could come from it and not from the files. It also fills the container that
        // ValidateAssetFiles reads.
        ASSERT_TRUE(ValidateConfig(&top, log));
        ASSERT_EQ(log.GetMessageCount(), 0u);
        EXPECT_EQ(ValidateAssetFiles(top, log), c.result);
        EXPECT_EQ(Entries(log), c.entries);
    }
}

// The database's side: all four hooks, in its order, on fixture assets.
class ValidationHooksTest : public AssetValidationTest {
protected:
    // The hooks are emptied before registering, so that whatever the tests call was put there by
    // RegisterContentValidation. TearDown empties them again to keep them from leaking into later
    // tests.
    void SetUp() override {
        AssetValidationTest::SetUp();
        SetValidationHooks(ValidationHooks{});
        RegisterContentValidation();
    }
    void TearDown() override {
        SetValidationHooks(ValidationHooks{});
        AssetValidationTest::TearDown();
    }

    // What ValidateAsset does for one asset of a root given by name and a folder inside it.
    bool Validate(const char* root, const std::string& folder, bool inArchive, ResultsLog& log) {
        const ValidationHooks& hooks = GetValidationHooks();
        // The flag and the current asset are set before validating, because the validation reads
        // both from the manager. The clean-up runs whether or not the asset passed.
        hooks.setAssetInArchive(inArchive);
        hooks.setCurrentAsset(folder.c_str(), Vex::PString(root), "config.txt");
        const bool passed = hooks.validateConfigAndFiles((folder + "/config.txt").c_str(), log, Vex::PString(root));
        hooks.finishValidation();
        return passed;
    }
};

TEST_F(ValidationHooksTest, TheArchiveFlagTheCurrentAssetAndTheCleanUp) {
    const ValidationHooks& hooks = GetValidationHooks();
    hooks.setAssetInArchive(true);
    EXPECT_TRUE(Manager().GetAssetInArchive());
    hooks.setCurrentAsset(AssetFolder().c_str(), Vex::PString(), "config.chump");
    EXPECT_EQ(Manager().GetCurrentFileName(), "config.chump");
    // The absolute folder below the data path is split in two: "local" becomes the
    // resource-database folder and "asset" the folder inside it. CurrentAssetFolder joins them
    // again.
    EXPECT_EQ(std::string(Manager().GetDataFolder().c_str()), "local");
    EXPECT_EQ(Manager().GetAssetFolder(), "asset");
    // The flag is set by hand, so that its being false afterwards can only be the work of
    // finishValidation.
    Manager().SetMeshProblem(true);
    hooks.finishValidation();
    EXPECT_FALSE(Manager().GetMeshProblem());
}

TEST_F(ValidationHooksTest, ProblemsOfTheSharedContainerReachTheLogBeforeItGoes) {
    Config("kind \"thing\"; korval-build 3.1; junk 1");
    ResultsLog log;
    // The config passes in spite of both entries, so the file phase runs too; it finds nothing
    // wrong and adds nothing to the log.
    EXPECT_TRUE(Validate("", AssetFolder(), false, log));
    // An unknown tag is the node's own problem, and a missing compulsory one its tag's.
    EXPECT_EQ(Entries(log), (Strings{"3:[107]", "2:[114]"}));
    // The node is gone and has taken its problems out of the handler.
    EXPECT_EQ(Container::LiveCount(), 0);
    EXPECT_TRUE(ErrorHandler::Instance()->GetProblems().empty());
}

TEST_F(ValidationHooksTest, FilesAreCheckedOnlyAfterTheConfigPassed) {
    Put("a.texture", "compiled");
    // Without a kind the config fails, and the log holds [115] alone although the compiled texture
    // is already there. With the second config the same file is reported as [186], so only the
    // config's result made the difference.
    Config("korval-build 3.1");
    ResultsLog failed;
    EXPECT_FALSE(Validate("", AssetFolder(), false, failed));
    EXPECT_EQ(Entries(failed), Strings{"3:[115]"});

    Config("kind \"thing\"; korval-build 3.1; d 2");
    ResultsLog log;
    EXPECT_FALSE(Validate("", AssetFolder(), false, log));
    EXPECT_EQ(Entries(log), Strings{"3:[186]"});
}

TEST_F(ValidationHooksTest, TheConfigIsLoadedThroughTheAssetsRoot) {
    // Maps the root name "local" to the folder on disk, so that the relative path
    // "asset/config.txt" can be loaded through it. The file phase does not use the root name that
    // way: it joins the data path, "local" and "asset", which leads to the same folder.
    Vex::FileOps::Subst("local", Root() + "/local", true);
    Config("kind \"thing\"; korval-build 3.1; d 2");
    Put("a.texture.txt", "Primary=a.bmp\n");
    // A width of 8 is a power of two and a height of 6 is not, which gives the single [190].
    Bmp("a.bmp", 8, 6);
    ResultsLog log;
    EXPECT_FALSE(Validate("local", "asset", false, log));
    Vex::FileOps::Subst("local");
    // The config was found in the root and the files in the same folder of the content root.
    EXPECT_EQ(Entries(log), Strings{"3:[190]"});
    // Entries cuts the text after its number, so the full wording is compared here.
    EXPECT_EQ(log.GetMessage(0).text, "[190] Image 'a.bmp' is not a power of two in width or height");
}

} // namespace
} // namespace KexLib
