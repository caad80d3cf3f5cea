/*
 * Serves interface sentences by key from one process-wide table. A look-up fetches the instance,
 * which runs the load at most once per once-flag, and then reads the main soup under a shared
 * hold. Loading and resetting replace the soups under an exclusive hold of the same lock, so no
 * reader sees a half-built table.
 */
#include "core/text/interface_text_db.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/log/korval_log.h"
#include "core/threads/reader_writer_lock.h"
#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"

namespace {

const char kTableFile[] = "interfacetext.chump";

ReaderWriterLock& TableLock() {
    static ReaderWriterLock* lock = new ReaderWriterLock;  // lives until the process ends itself
    return *lock;
}

struct TableState {
    // A once_flag can be neither reset nor assigned, so it sits behind a pointer and a test reset
    // swaps in a fresh one.
    std::unique_ptr<std::once_flag> once = std::make_unique<std::once_flag>();
    InterfaceTextDB instance;
};

TableState& State() {
    static TableState* state = new TableState;
    return *state;
}

std::atomic<uint64_t> g_misses{0};

// Holds the table's lock for the scope of a read or the load.
class TableHold {
public:
    // The timeout of -1 puts no time limit on the wait.
    explicit TableHold(bool exclusive) { TableLock().Lock(exclusive, -1); }
    ~TableHold() { TableLock().Unlock(); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;
};

} // namespace

InterfaceTextDB& InterfaceTextDB::Instance() {
    TableState& s = State();
    // A look-up before the "data" root is registered must not use up the one load.
    if (Vex::FileOps::HasRoot("data")) std::call_once(*s.once, [&s] { s.instance.Load(); });
    return s.instance;
}

void InterfaceTextDB::ResetForTesting() {
    TableState& s = State();
    TableHold hold(true);
    s.instance.main_ = ACSChunkRef();
    s.instance.mapText_ = s.instance.specText_ = s.instance.scenarioText_ = ACSChunkRef();
    s.once = std::make_unique<std::once_flag>();
    g_misses.store(0);
}

void InterfaceTextDB::Load() {
    TableHold hold(true);
    main_ = ACSChunkRef();
    if (!LoadSoupFile(main_, "data", kTableFile)) {
        LogMessage("InterfaceTextDB> failed to load compiled interfacetext file");
        // Drops anything the failed attempt may have left before the text file is tried.
        main_ = ACSChunkRef();
        if (!LoadSoupFile(main_, "data", "interfacetext.txt")) {
            LogMessage("InterfaceTextDB> Unable to read interface file '%s'", kTableFile);
            main_ = ACSChunkRef();
        }
    }
    // When neither file loads, these run on an empty reference and later look-ups find no text.
    mapText_ = main_.GetContainer(Vex::PString("olvex_map_text"));
    specText_ = main_.GetContainer(Vex::PString("olvex_spec_text"));
    scenarioText_ = main_.GetContainer(Vex::PString("scenario_text"));
}

void InterfaceTextDB::GetString(Vex::String& out, const Vex::PString& key, bool report) const {
    if (key.IsNull() || key.IsEmpty()) {
        out.clear();
        return;
    }
    {
        TableHold hold(false);
        out = main_.GetString(key);
    }
    // A key whose stored text is empty counts as a miss too. The shared hold has ended here, so
    // logging does not keep a writer waiting.
    if (report && out.empty()) {
        // fetch_add gives the count before this miss, so 0 to 9 are logged and the eleventh miss
        // is silent.
        if (g_misses.fetch_add(1) < 10) {
            LogMessage("InterfaceTextDB::GetString> Tag '%s' not found in '%s'", key.c_str(), kTableFile);
        }
        out = key.View();
    }
}

Vex::PString GetInterfaceText(const Vex::PString& key) {
    Vex::String text;
    InterfaceTextDB::Instance().GetString(text, key, true);
    return Vex::PString(text);
}
