#include "app/process_entry.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/app_context.h"
#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/results_log_printer.h"
#include "app/startup.h"
#include "assetdb/database_ownership.h"
#include "core/log/results_log.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/sys/process.h"

namespace {

constexpr size_t kPathCapacity = 4096;

bool IsHelpWord(const char* word) {
    return Vex::AsciiEqualsNoCase(word, "help");
}

// The help text and one more line end, so the help is followed by an empty line.
void WriteHelp() {
    std::fputs(GetHelpText(), stdout);
    std::fputc('\n', stdout);
}

int32_t RunOneCommand(AppContext& app, int argc, char** argv) {
    ResultsLog log;
    int32_t result = DispatchCommandGuarded(log, app, argc, argv);
    PrintResultsLog(log);
    return result;
}

// Runs every line of the batch file as its own command: 0 when every line gave 0, else -1.
int32_t RunBatch(AppContext& app, const char* programWord, const char* name) {
    // The engine spells paths with either separator; the system wants "/", and people see "/".
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';

    // Each component is matched without regard to letter case, as everywhere else.
    std::FILE* file = nullptr;
    const std::string native = path.size() < kPathCapacity ? Vex::FileOps::ResolveNativePath(path) : std::string();
    if (!native.empty() && Vex::FileOps::GetEntryType(native, true) == Vex::FileOps::EntryType::File)
        file = std::fopen(native.c_str(), "rb");
    if (!file) {
        std::fputs("-The file \"", stderr);
        std::fwrite(path.data(), 1, path.size(), stderr);
        std::fputs("\" does not exist, please specify a valid filename\n", stderr);
        return -1;   // the caller shuts down as after any batch
    }

    int32_t exitCode = 0;
    char line[kBatchLineSize];
    while (ReadBatchLine(file, line)) {
        std::vector<Vex::String> words = SplitBatchLine(line);
        if (IsSkippedBatchLine(words)) continue;

        std::vector<char*> argv;
        argv.reserve(words.size() + 2);
        argv.push_back(const_cast<char*>(programWord));
        for (Vex::String& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        ResultsLog log;
        int32_t result = DispatchCommandGuarded(log, app, static_cast<int>(words.size() + 1), argv.data());
        if (result != 0) exitCode = -1;
        PrintResultsLog(log);
        std::fputc('\n', stdout);
    }
    std::fclose(file);
    return exitCode;
}

} // namespace

std::optional<Vex::String> IndexPathForProgram(const std::string& programPath) {
    std::string folder = programPath.substr(0, programPath.rfind('/'));   // without the file name
    size_t up = folder.rfind('/');
    std::string root = up == std::string::npos ? std::string() : folder.substr(0, up);
    Vex::String path = root + "/assets.tdx";
    if (path.size() >= kPathCapacity) return std::nullopt;
    return path;
}

bool IsPatchRun(int argc, char** argv) {
    return argc >= 3 && std::strcmp(argv[1], "repairdatabase") == 0 && std::strcmp(argv[2], "patcher") == 0;
}

bool ReadBatchLine(std::FILE* file, char (&buffer)[kBatchLineSize]) {
    int c = std::getc(file);
    if (c == EOF) return false;
    size_t length = 0;
    while (c != EOF) {
        if (length < kBatchLineSize - 1) buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
        c = std::getc(file);
    }
    buffer[length] = '\0';
    return true;
}

std::vector<Vex::String> SplitBatchLine(const char* line) {
    // A line ends at its first CR or LF after the first character; a line break as the very
    // first character stays, which makes the line a skipped one.
    std::string text = line;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            text.resize(i);
            break;
        }
    }
    std::string working = (!text.empty() && text[0] == ' ') ? text : " " + text;
    working += ' ';

    std::vector<Vex::String> words;
    bool quoted = false;
    bool started = false;
    size_t start = 0;
    for (size_t i = 0; i < working.size(); ++i) {
        const char c = working[i];
        if (c == '"') {
            if (!quoted) {
                // Anything glued before the opening quote is dropped.
                start = i + 1;
                started = true;
                quoted = true;
            } else {
                words.emplace_back(working.substr(start, i - start));
                // Anything glued after the closing quote, up to the next blank, is dropped.
                quoted = false;
                started = false;
            }
        } else if (c == ' ' && !quoted) {
            // Blanks separate words one by one: n blanks in a row give n-1 empty words.
            if (started) words.emplace_back(working.substr(start, i - start));
            start = i + 1;
            started = true;
        }
    }
    return words;
}

bool IsSkippedBatchLine(const std::vector<Vex::String>& words) {
    if (words.empty()) return true;
    const Vex::String& last = words.back();
    return !last.empty() && (last[0] == '\r' || last[0] == '\n' || last[0] == ' ');
}

namespace {

// Leaves the ownership channel on every way out of the entry. Shut-down leaves it already when
// it closes the database; the help and start-up failure exits run no shut-down, and the
// process then ends with _exit, which runs no destructor of ours: without this the shared
// objects of the content root would outlive the last process that used them.
class OwnershipExit {
public:
    OwnershipExit() = default;
    ~OwnershipExit() { CloseDatabaseOwnership(); }
    OwnershipExit(const OwnershipExit&) = delete;
    OwnershipExit& operator=(const OwnershipExit&) = delete;
};

} // namespace

int32_t RunProcessEntry(int argc, char** argv) {
    // The entry runs on the main thread; record it before any other thread exists.
    SetMainThread();
    // Before anything else, attach to the ownership channel of this content root's database.
    const bool patch = IsPatchRun(argc, argv);
    std::optional<std::string> program = Vex::GetModuleFileName();
    std::optional<Vex::String> indexPath = program ? IndexPathForProgram(*program) : std::nullopt;
    if (!indexPath || !OpenDatabaseOwnership(*indexPath, patch)) {
        std::fputs(patch ? "- Unable to open IPC controller 1\n" : "- Unable to open IPC controller 0\n", stderr);
        return -1;
    }
    OwnershipExit leaveOwnership;

    // Help never starts the engine.
    if (argc < 2) {
        WriteHelp();
        return -1;
    }
    if (IsHelpWord(argv[1])) {
        WriteHelp();
        return 0;
    }

    AppContext app{};
    if (InitApplication(app, program->c_str(), argc, argv)) return -1;
    SetToolName("KorvalUtil");

    const int32_t exitCode = argv[1][0] == '@' ? RunBatch(app, argv[0], argv[1] + 1) : RunOneCommand(app, argc, argv);
    ShutdownApplication(app);
    return exitCode;
}
