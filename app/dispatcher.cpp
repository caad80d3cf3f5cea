#include "app/dispatcher.h"

#include <string>

#include "app/command_table.h"
#include "vex/base/ascii.h"
#include "vex/base/pstring.h"
#include "vex/sys/fault.h"
#include "vex/sys/process.h"

namespace {

constexpr int32_t kExitFatal = -100;

} // namespace

int32_t DispatchCommand(ResultsLog& log, AppContext& /*app*/, int argc, char** argv) {
    const char* commandWord = argc > 1 && argv[1] ? argv[1] : "";
    const std::string word = Vex::AsciiLowered(commandWord);
    Vex::PString argument("");
    if (argc > 2 && argv[2]) argument = Vex::PString(Vex::AsciiLowered(argv[2]));
    CommandWords words{log, argc, argv, argument, KUID::Null};

    for (const CommandRow& row : GetCommandTable()) {
        if (word == row.word) return RunCommandRow(row, words);
    }
    return words.Fail("Invalid argument, please check the help for the list of valid argument\n");
}

int32_t DispatchCommandGuarded(ResultsLog& log, AppContext& app, int argc, char** argv) {
    // A processor fault inside the command ends the process like an exception does.
    Vex::FatalSignalScope faults(kExitFatal);
    try {
        return DispatchCommand(log, app, argc, argv);
    } catch (...) {
        // Neither the command's log nor the shut-down runs; buffered output is flushed.
        Vex::TerminateProcess(kExitFatal);
    }
}
