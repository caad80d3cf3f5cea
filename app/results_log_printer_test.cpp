/*
 * Runs the log printer against a memory stream and compares the whole output, so prefixes, the
 * asset column, line ends and the summary are checked together. Each case lists its entries, Print
 * builds a fresh log from them, and the returned text is matched exactly.
 */
#include "app/results_log_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry {
    int32_t severity;
    KUID asset;   // null: no context
    const char* text;
};

std::string Print(const std::vector<Entry>& entries) {
    ResultsLog log;
    for (const Entry& e : entries) {
        KorvalPropertyRef context;
        // A null asset leaves the context empty, which is how the cases reach the "<NULL>" column.
        if (!e.asset.IsNull()) context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), e.asset));
        log.AddMessage(e.severity, context, Vex::PString(e.text));
    }
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    PrintResultsLog(log, out);
    // The stream must be closed before buffer and size are read: open_memstream brings them up to
    // date only on a flush or close. The buffer then belongs to the caller, hence the free below.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(PrintResultsLog, WritesPrefixesAssetsAndSummary) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* expected;
    };
    const KUID none = KUID::Null;
    // The expected texts also fix the asset spelling: KUID(1, 2, 0) gives the three-part
    // <kuid:1:2>, while KUID(1, 2, 3) gives <kuid2:1:2:3>.
    const Case cases[] = {
        {"empty log", {}, "OK (0 Errors, 0 Warnings)\n"},
        {"one error, two warnings, one success",
         {{3, none, "bad"}, {2, KUID(1, 2, 0), "odd"}, {2, none, "odd too"}, {4, KUID(1, 2, 3), "fine"}},
         "- <NULL> : bad\n! <kuid:1:2> : odd\n! <NULL> : odd too\n+ <kuid2:1:2:3> : fine\n"
         "OK (1 Errors, 2 Warnings)\n"},
        {"information is not counted", {{1, none, "note"}}, "; <NULL> : note\nOK (0 Errors, 0 Warnings)\n"},
        {"empty text", {{3, none, ""}}, "- <NULL> : \nOK (1 Errors, 0 Warnings)\n"},
        {"other severities have no prefix", {{0, KUID(4, 5, 0), "zero"}, {7, none, "seven"}},
         "<kuid:4:5> : zero\n<NULL> : seven\nOK (0 Errors, 0 Warnings)\n"},
        {"negative user id uses the short form", {{4, KUID(-3, 9, 127), "x"}}, "+ <kuid:-3:9> : x\nOK (0 Errors, 0 Warnings)\n"},
        {"text is data, not a format", {{3, none, "%s %d %n 100%"}}, "- <NULL> : %s %d %n 100%\nOK (1 Errors, 0 Warnings)\n"},
        {"a line feed inside the text is kept",
         {{3, none, "Invalid argument\n"}}, "- <NULL> : Invalid argument\n\nOK (1 Errors, 0 Warnings)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Print(c.entries), c.expected);
    }
}

} // namespace
