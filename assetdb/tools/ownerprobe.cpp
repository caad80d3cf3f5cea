// ownerprobe: a process that takes part in the database ownership protocol
// (assetdb/database_ownership.h) on command, so tests can run several real processes
// against one database folder. It prints "ready <pid>" on start, then reads commands from
// standard input, one per line, and answers each with one line:
//   open <patch 0|1> <index path>  OpenDatabaseOwnership: "1" or "0"
//   close                          CloseDatabaseOwnership: its result
//   try <register 0|1>             TryAcquireDatabase: "1" or "0"
//   acquire                        AcquireDatabase; "acquired" once it returns
//   release                        ReleaseDatabase; "ok"
//   idle                           IPCIdle; "ok"
//   owns / hasrequester / primary  OwnsDatabase / OwnerHasRequester / the primary role: "1" or "0"
//   bump / sync                    BumpChangeCounter / SyncChangeCounter; "ok"
//   moved                          ChangeCounterMoved: "1" or "0"
//   words                          the block's words, in decimal:
//                                  "primary owner requester counter protocol count exclusive permit"
//   quit                           exits at once without detaching, as the program does
// The end of input also exits without detaching. Unknown input answers "error".

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "assetdb/database_ownership.h"
#include "vex/sys/process.h"

namespace {

const char* Bit(bool value) { return value ? "1" : "0"; }

std::string Words() {
    DatabaseOwnershipBlock b = ReadDatabaseOwnershipBlock();
    std::ostringstream out;
    out << b.primary << ' ' << b.owner << ' ' << b.requester << ' ' << b.changeCounter << ' '
        << b.protocol << ' ' << int(b.attachCount) << ' ' << b.exclusive << ' ' << int(b.patchPermit);
    return out.str();
}

} // namespace

int main() {
    std::printf("ready %d\n", Vex::GetCurrentProcessId());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string answer = "error";
        if (command == "open") {
            int patch = 0;
            std::string path;
            if (words >> patch) {
                std::getline(words >> std::ws, path);
                answer = Bit(OpenDatabaseOwnership(path, patch != 0));
            }
        } else if (command == "close") {
            answer = std::to_string(CloseDatabaseOwnership());
        } else if (command == "try") {
            int reg = 0;
            if (words >> reg) answer = Bit(TryAcquireDatabase(static_cast<uint8_t>(reg)));
        } else if (command == "acquire") {
            AcquireDatabase();
            answer = "acquired";
        } else if (command == "release") {
            ReleaseDatabase();
            answer = "ok";
        } else if (command == "idle") {
            IPCIdle();
            answer = "ok";
        } else if (command == "owns") {
            answer = Bit(OwnsDatabase());
        } else if (command == "hasrequester") {
            answer = Bit(OwnerHasRequester());
        } else if (command == "primary") {
            answer = Bit(IsDatabaseOwnershipPrimary());
        } else if (command == "bump") {
            BumpChangeCounter();
            answer = "ok";
        } else if (command == "sync") {
            SyncChangeCounter();
            answer = "ok";
        } else if (command == "moved") {
            answer = Bit(ChangeCounterMoved());
        } else if (command == "words") {
            answer = Words();
        } else if (command == "quit") {
            Vex::TerminateProcess(0);
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    Vex::TerminateProcess(0);
}
