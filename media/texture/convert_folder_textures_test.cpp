/*
 * Converts real descriptions in a temporary folder and checks the results, the messages and the
 * files left behind. A probe called on entering and leaving the steps of a job notes which thread
 * ran them and how many compressions overlapped, and it can throw or delete a folder at a chosen
 * moment. Its record belongs to the test and is reached through a global pointer, because the
 * probe is a plain function called from several threads. A test sets its injection first,
 * converts, and reads the counts after the call has returned, when no job is running.
 */
#include "media/texture/convert_folder_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/file_helpers.h"
#include "core/text/interface_text_db.h"
#include "core/threads/thread_role.h"
#include "media/texture/compiled_texture_reader.h"
#include "media/texture/texture_convert_job.h"
#include "media/texture/texture_test_files.h"
#include "vex/base/exception.h"
#include "vex/base/file.h"
#include "vex/testing/temp_folder.h"

namespace {

using Step = QDBTextureConvertFileRPC::Step;

// What the step probe saw, across the threads of one conversion.
struct Seen {
    // Atomic because the main thread and the workers can update them at the same time.
    std::atomic<int> loads{0}, releases{0}, writes{0};
    std::atomic<bool> loadOffMain{false}, releaseOffMain{false}, writeOnMain{false};
    std::atomic<int> compressing{0}, maxCompressing{0};
    std::atomic<int> throwAtLoad{0};          // the n-th load throws (0: none)
    std::atomic<int> throwAtCompress{0};      // 1: a Vex::Exception, 2: another exception
    // Not atomic, so it is set before the conversion starts and only read after that.
    std::string deleteAtRelease;              // a folder the first release removes
};
Seen* g_seen = nullptr;

void Probe(Step step, bool entering) {
    Seen& s = *g_seen;
    const bool main = ThreadRole::OnMainThread();
    switch (step) {
    case Step::LoadSource:
        if (!entering) break;
        if (!main) s.loadOffMain = true;
        // The load is counted before it throws, so the number of loads can be compared with the
        // number of releases.
        if (++s.loads == s.throwAtLoad) throw std::runtime_error("injected");
        break;
    case Step::WriteOutput:
        if (entering && main) s.writeOnMain = true;
        if (entering) ++s.writes;
        break;
    case Step::Compress:
        // The throws come before the count goes up, so a throwing step does not raise the number
        // of running compressions.
        if (entering && s.throwAtCompress == 1) throw Vex::Exception("compress", "injected reason");
        if (entering && s.throwAtCompress == 2) throw std::runtime_error("injected");
        if (entering) {
            const int now = ++s.compressing;
            int seen = s.maxCompressing;
            // Raises the maximum without a lock: a failed exchange puts the current maximum into
            // seen, and the loop ends once that is at least as large as now.
            while (now > seen && !s.maxCompressing.compare_exchange_weak(seen, now)) {}
        } else {
            --s.compressing;
        }
        break;
    case Step::Release:
        if (entering) break;
        if (!main) s.releaseOffMain = true;
        if (++s.releases == 1 && !s.deleteAtRelease.empty()) Vex::FileOps::Prune(s.deleteAtRelease);
        break;
    }
}

class ConvertFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = GetDataPath();
        SetDataPath(root_.Path().c_str());
        // The probe uses the pointer unchecked, so the pointer is set before the probe is
        // installed, and the teardown undoes the two in the opposite order.
        g_seen = &seen_;
        QDBTextureConvertFileRPC::SetStepProbe(Probe);
    }
    void TearDown() override {
        QDBTextureConvertFileRPC::SetStepProbe(nullptr);
        g_seen = nullptr;
        SetDataPath(previous_.c_str());
    }

    // The folders must have no dot in their names, since the file's name ends at the first one: in
    // "local/tex/t0.texture.txt" the last slash is at 9 and the first dot at 12, which gives "t0"
    // and the image "t0.bmp".
    void Description(const std::string& relative, uint32_t side, const std::string& extra = "") {
        std::string folder = root_ / relative;
        folder.erase(folder.rfind('/'));
        ASSERT_TRUE(Vex::FileOps::Md(folder));
        const std::string name = relative.substr(relative.rfind('/') + 1, relative.find('.') - relative.rfind('/') - 1);
        ASSERT_TRUE(TextureTestFiles::Write(folder + "/" + name + ".bmp",
                                            TextureTestFiles::Bmp(side, side, TextureTestFiles::Pattern(side, side, 255), false)));
        ASSERT_TRUE(TextureTestFiles::Write(root_ / relative, "Primary=" + name + ".bmp\n" + extra));
    }
    bool Exists(const std::string& relative) const { return Vex::FileOps::Exists(root_ / relative); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < log_.GetMessageCount(); ++i) out.emplace_back(log_.GetMessage(i).text);
        return out;
    }
    bool Has(const std::string& text) const {
        const auto t = Texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    int32_t Convert(const std::string& relative) {
        return ConvertFolderTextures(Vex::PString(), (root_ / relative).c_str(), log_);
    }

    Vex::Testing::TempFolder root_;
    std::string previous_;
    Seen seen_;
    // Not cleared between two conversions of one test, so messages add up.
    ResultsLog log_;
};

} // namespace

// Sides of 256 are above 64, so the images are block-compressed, and 256 down to 1 makes 9 levels.
// Eight jobs are as many as a folder keeps in flight, twice the limit expected for compressing.
TEST_F(ConvertFolder, JobsCompressOnWorkersAtMostFourAtOnceAndLoadAndReleaseOnMain) {
    const int count = 8;
    for (int i = 0; i < count; ++i) Description("local/tex/t" + std::to_string(i) + ".texture.txt", 256);
    // This old output cannot be read as a compiled texture, so the read below also shows that it
    // was replaced.
    ASSERT_TRUE(TextureTestFiles::Write(root_ / "local/tex/t0.texture", "old"));
    EXPECT_EQ(Convert("local/tex"), 2);
    EXPECT_EQ(log_.GetMessageCount(), 0u) << (Texts().empty() ? "" : Texts()[0]);
    EXPECT_EQ(seen_.loads, count);
    EXPECT_EQ(seen_.writes, count);
    EXPECT_EQ(seen_.releases, count);
    EXPECT_FALSE(seen_.loadOffMain);
    EXPECT_FALSE(seen_.releaseOffMain);
    EXPECT_FALSE(seen_.writeOnMain);
    // How far the jobs overlap depends on scheduling, so only the bounds are checked.
    EXPECT_GE(seen_.maxCompressing, 1);
    EXPECT_LE(seen_.maxCompressing, 4);
    for (int i = 0; i < count; ++i) {
        const std::string name = "local/tex/t" + std::to_string(i);
        EXPECT_TRUE(Exists(name + ".texture.txt"));
        EXPECT_FALSE(Exists(name + ".convert-tex.txt"));
        Vex::File file;
        ASSERT_EQ(file.Open((root_ / (name + ".texture")).c_str(), 0), 0);
        std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
        ASSERT_EQ(file.Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
        std::vector<CompiledTextureImage> images;
        ASSERT_TRUE(ReadCompiledTexture(bytes.data(), bytes.size(), images)) << name;
        EXPECT_EQ(images[0].format, 10);  // opaque, auto: DXT1
        EXPECT_EQ(images[0].levels.size(), 9u);
    }
}

TEST_F(ConvertFolder, ExceptionInALoadGivesResultOneAfterEveryJobFinished) {
    for (int i = 0; i < 5; ++i) Description("local/tex/t" + std::to_string(i) + ".texture.txt", 64);
    // Five jobs stay under the limit of 8, so all are started before the first wait, and the
    // exception is met while the queue is emptied.
    seen_.throwAtLoad = 2;
    EXPECT_EQ(Convert("local/tex"), 1);
    EXPECT_TRUE(Has(std::string(GetInterfaceText(Vex::PString("$qdb_texture_compress_err")).View())));
    // Every job that started has run its release step, and none is left holding a
    // description under its temporary name.
    EXPECT_EQ(seen_.releases.load(), seen_.loads.load());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Exists("local/tex/t" + std::to_string(i) + ".texture.txt")) << i;
        EXPECT_FALSE(Exists("local/tex/t" + std::to_string(i) + ".convert-tex.txt")) << i;
    }
}

TEST_F(ConvertFolder, SubfolderThatCannotBeListedFailsTheCallButOthersConvert) {
    Description("local/top/a/x.texture.txt", 16);
    Description("local/top/b/y.texture.txt", 16);
    // The listing of "top" names "b"; it is gone by the time the walk gets there.
    seen_.deleteAtRelease = root_ / "local/top/b";
    EXPECT_EQ(Convert("local/top"), 0);
    EXPECT_TRUE(Exists("local/top/a/x.texture"));
    EXPECT_TRUE(Has("Unable to search path: '" + (root_ / "local/top/b") + "'")) << Texts().size();
}

// Only the temporary name exists here, so the listing holds no description and the walk has to
// start the job for the restored name itself.
TEST_F(ConvertFolder, LeftoverTemporaryNameIsRecoveredAndConverted) {
    Description("local/tex/t.texture.txt", 16);
    ASSERT_TRUE(Vex::FileOps::Rename(root_ / "local/tex/t.texture.txt", root_ / "local/tex/t.convert-tex.txt"));
    EXPECT_EQ(Convert("local/tex"), 2);
    EXPECT_TRUE(Exists("local/tex/t.texture.txt"));
    EXPECT_FALSE(Exists("local/tex/t.convert-tex.txt"));
    EXPECT_TRUE(Exists("local/tex/t.texture"));
}

TEST_F(ConvertFolder, LeftoverBesideItsDescriptionIsNeverReplaced) {
    // Both names exist: the rename of the description fails (a rename never replaces), and
    // both files stay.
    Description("local/tex/u.texture.txt", 16);
    ASSERT_TRUE(TextureTestFiles::Write(root_ / "local/tex/u.convert-tex.txt", "Primary=u.bmp\n"));
    // The walk skips the leftover because its proper name is taken; the failure comes from the
    // description's own job, which cannot take the temporary name.
    EXPECT_EQ(Convert("local/tex"), 0);
    EXPECT_TRUE(Has("Unable to rename file 'tex/u.texture.txt' in subst 'local'")) << Texts()[0];
    EXPECT_TRUE(Exists("local/tex/u.texture.txt"));
    EXPECT_TRUE(Exists("local/tex/u.convert-tex.txt"));
}

TEST_F(ConvertFolder, FailedCompressionReportsTheOutputAndKeepsTheDescription) {
    Description("local/tex/t.texture.txt", 16);
    // A folder in the way of the output: the write fails and the folder is not deleted.
    ASSERT_TRUE(Vex::FileOps::Md(root_ / "local/tex/t.texture"));
    // A failed write gives 0 and not 1, as no step ended by an exception.
    EXPECT_EQ(Convert("local/tex"), 0);
    EXPECT_TRUE(Has("Unable to write output file '" + (root_ / "local/tex/t.texture") + "'"));
    EXPECT_TRUE(Exists("local/tex/t.texture.txt"));
    EXPECT_TRUE(Exists("local/tex/t.texture"));
}

TEST_F(ConvertFolder, DeleteCompiledTexturesRemovesOnlyCompiledFiles) {
    // "a" has no compiled file, which must not count as a failure; "b" shows that sub-folders are
    // visited.
    Description("local/tex/a.texture.txt", 4);
    Description("local/tex/sub/b.texture.txt", 4);
    ASSERT_TRUE(TextureTestFiles::Write(root_ / "local/tex/sub/b.texture", "compiled"));
    ASSERT_TRUE(TextureTestFiles::Write(root_ / "local/tex/c.texture", "no description"));
    // A folder with a compiled texture's name is user data, never removed.
    Description("local/tex/d.texture.txt", 4);
    ASSERT_TRUE(Vex::FileOps::Md(root_ / "local/tex/d.texture"));
    ASSERT_TRUE(TextureTestFiles::Write(root_ / "local/tex/d.texture/keep.txt", "x"));
    EXPECT_TRUE(DeleteCompiledTextures(Vex::PString(), (root_ / "local/tex").c_str()));
    EXPECT_FALSE(Exists("local/tex/sub/b.texture"));
    EXPECT_TRUE(Exists("local/tex/a.texture.txt"));
    EXPECT_TRUE(Exists("local/tex/c.texture"));
    EXPECT_TRUE(Exists("local/tex/d.texture/keep.txt"));
    EXPECT_FALSE(DeleteCompiledTextures(Vex::PString(), (root_ / "local/none").c_str()));
}

TEST_F(ConvertFolder, ExceptionsWhileCompressingAreReportedOrEndTheWalk) {
    Description("local/tex/t.texture.txt", 16);
    // An engine exception is the job's own failure; any other ends the walk with 1. Either
    // way the description gets its own name back.
    seen_.throwAtCompress = 1;
    EXPECT_EQ(Convert("local/tex"), 0);
    EXPECT_TRUE(Has("Exception 'injected reason' thrown while processing '" + (root_ / "local/tex/t.texture") + "'"));
    EXPECT_TRUE(Exists("local/tex/t.texture.txt"));
    // The second conversion uses the same description, so it also needs the first one to have
    // given the name back.
    seen_.throwAtCompress = 2;
    EXPECT_EQ(Convert("local/tex"), 1);
    EXPECT_TRUE(Exists("local/tex/t.texture.txt"));
    EXPECT_FALSE(Exists("local/tex/t.convert-tex.txt"));
    EXPECT_FALSE(Exists("local/tex/t.texture"));
}
