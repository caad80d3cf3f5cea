// The commands the program answers by itself: its version numbers and echo.
#include <cstdio>

#include "app/command_handlers.h"
#include "app/dispatcher.h"

int32_t RunVersion(CommandWords&) {
    std::printf("Build %d\n", kBuildNumber);
    return 0;
}

int32_t RunInstalledVersionLo(CommandWords&) { return kInstalledVersion & 0xFF; }
int32_t RunInstalledVersionHi(CommandWords&) { return (kInstalledVersion >> 8) & 0xFF; }
int32_t RunInstalledBuildNumberLo(CommandWords&) { return kBuildNumber & 0xFF; }
int32_t RunInstalledBuildNumberHi(CommandWords&) { return (kBuildNumber >> 8) & 0xFF; }
int32_t RunInstalledVersion(CommandWords&) { return kInstalledVersion; }
int32_t RunInstalledBuildNumber(CommandWords&) { return kBuildNumber; }

int32_t RunEcho(CommandWords& c) {
    // The words as they were given, not lower-cased.
    for (int i = 2; i < c.argc; ++i) {
        std::fputs(c.Word(i), stdout);
        std::fputc(' ', stdout);
    }
    std::fputc('\n', stdout);
    return 0;
}
