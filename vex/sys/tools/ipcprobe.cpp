// ipcprobe: attaches to a named mutex and its shared block by the platform's object protocol
// (vex/sys/named_mutex.h, vex/sys/shared_memory.h) and works on the block's words. It is a
// raw holder: it keeps both objects alive while it runs but takes part in no ownership
// protocol of its own, so tests can look at the block from outside, change fields the way
// another program would, hold the mutex, or die holding it.
//
//   ipcprobe <mutex text> <block text> [size]
//
// The texts are those the program forms (they are mapped to system names by the same rule);
// size is the block's size in bytes (default 32). On start it prints one line
// "ready <pid> <mutex existed 0|1> <block created 0|1>", or "failed" and exits with 1.
// Then it reads commands from standard input, one per line, and answers each with one line:
//   words                 the database block's words, in decimal:
//                         "primary owner requester counter protocol count exclusive permit"
//   get <field>           one field's value
//   set <field> <value>   stores the value under the mutex; "ok"
//   lock / unlock         takes or gives back the mutex; "locked" / "unlocked"
//   count <field> <n>     n times, under the mutex: read the field, yield, store it + 1; "ok"
//   quit                  detaches and exits; so does the end of input
// Fields: primary (offset 0), owner (4), requester (8), counter (12), protocol (16), all
// 32-bit; count (20, 8-bit); exclusive (24, 32-bit); permit (28, 8-bit). Unknown input
// answers "error".
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "vex/sys/named_mutex.h"
#include "vex/sys/shared_memory.h"

namespace {

struct Field {
    const char* name;
    size_t offset;
    size_t width;  // 4 or 1
};

constexpr Field kFields[] = {
    {"primary", 0, 4},  {"owner", 4, 4},      {"requester", 8, 4}, {"counter", 12, 4},
    {"protocol", 16, 4}, {"count", 20, 1},    {"exclusive", 24, 4}, {"permit", 28, 1},
};

const Field* FindField(const std::string& name) {
    for (const Field& f : kFields) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

int64_t Read(uint8_t* base, const Field& f) {
    if (f.width == 1) return std::atomic_ref<uint8_t>(base[f.offset]).load();
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(base + f.offset)).load();
}

void Write(uint8_t* base, const Field& f, int64_t value) {
    if (f.width == 1)
        std::atomic_ref<uint8_t>(base[f.offset]).store(static_cast<uint8_t>(value));
    else
        std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(base + f.offset))
            .store(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ipcprobe <mutex text> <block text> [size]\n");
        return 2;
    }
    size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 32;
    bool existed = false;
    std::unique_ptr<Vex::NamedMutex> mutex = Vex::NamedMutex::Create(argv[1], false, existed);
    Vex::SharedMemory memory;
    if (!mutex || size < 32 || !memory.ProcessAttach(argv[2], size)) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    auto* base = static_cast<uint8_t*>(memory.Data());
    std::printf("ready %d %d %d\n", static_cast<int>(getpid()), existed ? 1 : 0, memory.WasCreated() ? 1 : 0);
    std::fflush(stdout);

    int held = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, name;
        words >> command;
        std::string answer = "error";
        if (command == "words") {
            std::ostringstream out;
            for (const Field& f : kFields) out << (&f == kFields ? "" : " ") << Read(base, f);
            answer = out.str();
        } else if (command == "get" && words >> name && FindField(name)) {
            answer = std::to_string(Read(base, *FindField(name)));
        } else if (command == "set" && words >> name && FindField(name)) {
            int64_t value = 0;
            if (words >> value) {
                mutex->Lock();
                Write(base, *FindField(name), value);
                mutex->Unlock();
                answer = "ok";
            }
        } else if (command == "lock") {
            mutex->Lock();
            ++held;
            answer = "locked";
        } else if (command == "unlock" && held > 0) {
            mutex->Unlock();
            --held;
            answer = "unlocked";
        } else if (command == "count" && words >> name && FindField(name)) {
            int64_t n = 0;
            if (words >> n) {
                const Field& f = *FindField(name);
                for (int64_t i = 0; i < n; ++i) {
                    mutex->Lock();
                    int64_t value = Read(base, f);
                    sched_yield();  // widen the window a missing exclusion would show in
                    Write(base, f, value + 1);
                    mutex->Unlock();
                }
                answer = "ok";
            }
        } else if (command == "quit") {
            break;
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    while (held-- > 0) mutex->Unlock();
    memory.ProcessDetach();
    mutex->Close();
    return 0;
}
