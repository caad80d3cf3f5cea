// The compiler's conformance corpus: each folder of corpus/ holds a main.gs (and its
// includes), the exact standard output and exit status of "compile" on it, and for a script
// that compiles the dump of its library. The dumper checks the library's layout as it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/korval_root.h"
#include "tests/script_conformance/gsl_dumper.h"

namespace {

const std::string kCorpus = std::string(KORVAL_SOURCE_DIR) + "/tests/script_conformance/corpus";

// Binary mode keeps line ends as they are, so the comparison is exact. A file that cannot be
// opened gives an empty string, and only the found flag tells it from an empty file.
std::string ReadText(const std::string& path, bool* found = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (found) *found = in.good();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(ScriptConformance, EachScriptGivesItsLogStatusAndLibrary) {
    const char* const cases[] = {"empty_class",    "override",      "native",       "members_include",
                                 "object_member_call", "duplicate_case", "unimplemented", "wrong_return",
                                 "void_return_value"};
    KorvalRoot root;
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const std::string folder = kCorpus + "/" + name;
        root.CopyFolder(folder, name);
        const auto r = root.Run({"compile", std::string(name) + "/main.gs"});
        EXPECT_EQ(r.out, ReadText(folder + "/expected.out"));
        EXPECT_EQ(std::to_string(r.status) + "\n", ReadText(folder + "/expected.status"));
        bool valid = false;
        // The presence of expected.dump marks a script that must compile. Without it, the run must
        // also leave no main.gsl behind.
        const std::string dump = ReadText(folder + "/expected.dump", &valid);
        const bool written = root.Exists(std::string(name) + "/main.gsl");
        EXPECT_EQ(written, valid);
        if (valid && written) {
            EXPECT_EQ(gsl_dump::Dump(Bytes(root.ReadFile(std::string(name) + "/main.gsl"))), dump);
        }
    }
}

TEST(ScriptConformance, TheDumperRefusesBrokenLayouts) {
    KorvalRoot root;
    root.CopyFolder(kCorpus + "/override", "override");
    ASSERT_EQ(root.Run({"compile", "override/main.gs"}).status, 0);
    const std::vector<uint8_t> good = Bytes(root.ReadFile("override/main.gsl"));
    // The intact library has to dump without an error first, or the refusals below would prove
    // nothing.
    ASSERT_EQ(gsl_dump::Dump(good).rfind("error", 0), std::string::npos);
    struct Break {
        const char* what;
        size_t offset;
        uint8_t value;
    } breaks[] = {{"total size", 0, 1}, {"magic", 4, 0}, {"dependent chunk type", 36 + 4, 9}};
    for (const Break& b : breaks) {
        std::vector<uint8_t> bad = good;
        // The value is XORed into the byte, with 0 standing for inverting it. The chunk case takes
        // the type word to start at 40: 24 bytes of header words, 12 of source name and 4 of chunk
        // size. Type 2 ^ 9 gives 11, which is not the type expected there.
        bad[b.offset] ^= b.value == 0 ? 0xFF : b.value;
        EXPECT_EQ(gsl_dump::Dump(bad).rfind("error", 0), 0u) << b.what;
    }
    // Dropping the last four bytes leaves the total size word unchanged, so it no longer equals
    // the length.
    std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    EXPECT_EQ(gsl_dump::Dump(cut).rfind("error", 0), 0u);
}

} // namespace
