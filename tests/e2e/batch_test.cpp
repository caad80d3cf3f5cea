// Batch files run end to end: how lines are split into words, which lines are skipped, and
// the batch's exit code.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"

namespace {

// Stands after a line that logged no error. It doesn't prove success: installedversion ends with
// it too and still makes its batch fail.
const std::string kOk = "OK (0 Errors, 0 Warnings)\n";
const std::string kUnknown =
    "- <NULL> : Invalid argument, please check the help for the list of valid argument\n\n"
    "OK (1 Errors, 0 Warnings)\n";

// The output of one batch line that ran echo successfully.
std::string Echoed(const std::string& line) { return line + "\n" + kOk + "\n"; }

// Each file holds a single line, so out is everything the batch prints. echo writes a blank after
// each of its words, which makes empty words visible: two blanks before "hi" give the words "" and
// "hi", printed as " hi ".
TEST(Batch, SplitsLinesIntoWords) {
    struct Case {
        const char* name;
        std::string line;   // without its line break
        std::string out;    // the batch's standard output
        int status;
    };
    // One leading blank is passed over, but a second one ends an empty command word, which is then
    // reported as unknown. The NUL case gives its length, 10, because a string built from the bare
    // literal would stop at the NUL and never put it in the file.
    const Case cases[] = {
        {"plain words", "echo a b", Echoed("a b "), 0},
        {"quoted path with blanks is one word", "echo \"C:\\My Files\\pack.cdp\" next", Echoed("C:\\My Files\\pack.cdp next "), 0},
        {"two blanks give an empty word", "echo  hi", Echoed(" hi "), 0},
        {"trailing blank gives an empty last word", "echo a ", Echoed("a  "), 0},
        {"one leading blank runs normally", " echo x", Echoed("x "), 0},
        {"two leading blanks give an empty command word", "  echo x", kUnknown + "\n", 255},
        {"only blanks give empty words", "   ", kUnknown + "\n", 255},
        {"echo alone", "echo", Echoed(""), 0},
        {"words keep their case", "ECHO Mixed CASE", Echoed("Mixed CASE "), 0},
        {"an empty quoted word", "echo \"\" x", Echoed(" x "), 0},
        {"unclosed quote drops the rest", "echo \"never closed", Echoed(""), 0},
        {"text before an opening quote is dropped", "echo ab\"cd\"", Echoed("cd "), 0},
        {"text after a closing quote is dropped", "echo \"cd\"ef gh", Echoed("cd gh "), 0},
        {"a tab is no blank", "echo a\tb", Echoed("a\tb "), 0},
        {"a carriage return ends the line", "echo a\rb c", Echoed("a "), 0},
        {"a line break first stays in the command word", "\recho a", kUnknown + "\n", 255},
        {"a NUL ends the line", std::string("echo a\0b c", 10), Echoed("a "), 0},
        {"a quoted last word beginning with a blank skips the line", "echo a \" b\"", "", 0},
        {"an unknown word", "frobnicate 1 2", kUnknown + "\n", 255},
        {"help is unknown inside a batch", "help", kUnknown + "\n", 255},
        {"an @ word is unknown inside a batch", "@other.txt", kUnknown + "\n", 255},
    };
    KorvalRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file goes into bin because batch names are looked up from the program's folder. Each
        // case overwrites the last one's file, so one root serves them all.
        root.WriteFile("bin/batch.txt", c.line + "\n");
        Vex::Testing::RunResult r = root.Run({"@batch.txt"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // A skipped line counts as no failure: it prints nothing and leaves the status at 0.
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Batch, ReadsLinesWhateverTheirEnds) {
    struct Case {
        const char* name;
        std::string file;
        std::string out;
    };
    // "echo " takes 5 of the 511 characters, which leaves 506 for the word. In the longer case the
    // other 94 x's and " tail" are dropped up to the line break and not run as a line of their
    // own, so "echo next" follows directly.
    const Case cases[] = {
        {"CR LF line ends", "echo a\r\necho b\r\n", Echoed("a ") + Echoed("b ")},
        {"last line without a line break", "echo a\necho last", Echoed("a ") + Echoed("last ")},
        {"empty file", "", ""},
        {"empty lines are skipped", "\n\r\n\necho a\n\n\n", Echoed("a ")},
        {"a one-word line beginning with a line break is skipped", "\recho\n\necho b\n", Echoed("b ")},
        {"a line longer than 511 characters keeps 511",
         "echo " + std::string(600, 'x') + " tail\necho next\n",
         Echoed(std::string(506, 'x') + " ") + Echoed("next ")},
        {"a line of exactly 511 characters", "echo " + std::string(506, 'y') + "\necho next\n",
         Echoed(std::string(506, 'y') + " ") + Echoed("next ")},
    };
    KorvalRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.WriteFile("bin/batch.txt", c.file);
        Vex::Testing::RunResult r = root.Run({"@batch.txt"});
        EXPECT_EQ(r.out, c.out);
        // Neither an empty file, nor skipped lines, nor a shortened line makes the batch fail.
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Batch, AnyFailingLineMakesTheBatchFailButTheRestStillRuns) {
    KorvalRoot root;
    root.WriteFile("bin/good.txt", "version\necho ok\n");
    Vex::Testing::RunResult good = root.Run({"@good.txt"});
    EXPECT_EQ(good.out, "Build 41844\n" + kOk + "\n" + Echoed("ok "));
    EXPECT_EQ(good.status, 0);

    // The bad command stands in the middle, so the output shows both that the lines after it run
    // and that a later success doesn't clear the failure.
    root.WriteFile("bin/mixed.txt", "version\nnosuchcommand\necho still\n");
    Vex::Testing::RunResult mixed = root.Run({"@mixed.txt"});
    EXPECT_EQ(mixed.out, "Build 41844\n" + kOk + "\n" + kUnknown + "\n" + Echoed("still "));
    EXPECT_EQ(mixed.status, 255);   // -1

    // A command's own positive value counts as a failed line too; the batch says only 0 or -1.
    root.WriteFile("bin/valued.txt", "version\ninstalledversion\nversion\n");
    Vex::Testing::RunResult valued = root.Run({"@valued.txt"});
    // installedversion prints nothing but its summary here, so only the exit code tells that its
    // line counted as failed.
    EXPECT_EQ(valued.out, "Build 41844\n" + kOk + "\n" + kOk + "\n" + "Build 41844\n" + kOk + "\n");
    EXPECT_EQ(valued.status, 255);
}

TEST(Batch, FileIsFoundFromTheProgramsFolder) {
    KorvalRoot root;
    // Start-up makes the program's folder current, wherever the caller stands.
    root.WriteFile("bin/sub/list.txt", "echo found\n");
    // A decoy in the folder the program is started from. Its text may appear only when the file is
    // named by its full path.
    root.WriteFile("list.txt", "echo wrong\n");
    Vex::Testing::RunResult relative = root.Run({"@sub/list.txt"}, root.Root());
    EXPECT_EQ(relative.out, Echoed("found "));
    EXPECT_EQ(relative.status, 0);

    // A backslash separates folders just as a slash does.
    Vex::Testing::RunResult backslash = root.Run({"@sub\\list.txt"}, root.Root());
    EXPECT_EQ(backslash.out, Echoed("found "));

    // Here "wrong" is the right answer: a full path is taken as it is, not joined to the program's
    // folder.
    Vex::Testing::RunResult absolute = root.Run({"@" + root.Path("list.txt")}, root.Path("bin"));
    EXPECT_EQ(absolute.out, Echoed("wrong "));

    // Names are matched without regard to letter case, like every other path.
    root.WriteFile("bin/Other/Upper.TXT", "echo upper\n");
    Vex::Testing::RunResult anyCase = root.Run({"@OTHER/upper.txt"}, root.Root());
    EXPECT_EQ(anyCase.out, Echoed("upper "));
    EXPECT_EQ(anyCase.status, 0);
}

TEST(Batch, MissingFileIsReported) {
    KorvalRoot root;
    root.WriteFile("nope.txt", "echo not here\n");   // in the caller's folder, not the program's
    // shown is the word without its "@" and with backslashes turned into slashes, as the message
    // prints it. A bare "@" is reported as a file with an empty name.
    const struct {
        const char* word;
        const char* shown;
    } cases[] = {{"@nope.txt", "nope.txt"}, {"@", ""}, {"@KexData", "KexData"}, {"@dir\\none.txt", "dir/none.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Vex::Testing::RunResult r = root.Run({c.word}, root.Root());
        // Since no line is run, not even a summary reaches standard output; the message goes to
        // standard error alone.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("-The file \"") + c.shown + "\" does not exist, please specify a valid filename\n");
        EXPECT_EQ(r.status, 255);
    }
}

} // namespace
