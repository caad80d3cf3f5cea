#include "app/dispatcher.h"

#include <cstdio>
#include <string>

#include "vex/sys/process.h"

namespace {

std::string LowerAscii(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

int32_t DispatchCommand(ResultsLog& log, AppContext& /*app*/, int argc, char** argv) {
    const std::string command = LowerAscii(argc > 1 ? argv[1] : "");

    if (command == "version") {
        std::printf("Build %d\n", kBuildNumber);
        return 0;
    }
    if (command == "echo") {
        for (int i = 2; i < argc; ++i) {
            std::fputs(argv[i], stdout);
            std::fputc(' ', stdout);
        }
        std::fputc('\n', stdout);
        return 0;
    }
    log.AddMessage(3, KorvalPropertyRef(),
                   Vex::PString("Invalid argument, please check the help for the list of valid argument\n"));
    return -1;
}

int32_t DispatchCommandGuarded(ResultsLog& log, AppContext& app, int argc, char** argv) {
    try {
        return DispatchCommand(log, app, argc, argv);
    } catch (...) {
        // Nothing more is printed: the process ends at once.
        Vex::TerminateProcess(-100);
    }
}

const char* GetHelpText() {
    return "Welcome to the Korval Util Tool!\n"
           "KorvalUtil help - Display this help text.\n"
           "KorvalUtil version - Display the KorvalUtil build version.\n"
           "KorvalUtil echo <text> - Echo the supplied text.";
}
