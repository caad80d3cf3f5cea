#pragma once
// The interface text table: a config soup of key -> text pairs ("$qdb_unreadable_cdp" and
// the like) that turns the keys the program writes into sentences. One process-wide instance,
// loaded once on first use from "interfacetext.chump" in the named root "data" (else the
// same name with ".txt"), read by many threads afterwards. A key the table lacks shows as
// the key itself.
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class InterfaceTextDB {
public:
    virtual ~InterfaceTextDB() = default;

    // The instance, loaded. Before the "data" root exists nothing is loaded yet (and the
    // instance answers every key with the key), so a later call can still load the table.
    static InterfaceTextDB& Instance();

    // The text for the key; with the report flag a missing text gives the key itself (and,
    // for the first ten misses of the run, a log line).
    void GetString(Vex::String& out, const Vex::PString& key, bool report) const;

    // For tests: forget the loaded table so the next use loads again.
    static void ResetForTesting();

private:
    void Load();

    ACSChunkRef main_;
    ACSChunkRef mapText_;
    ACSChunkRef specText_;
    ACSChunkRef scenarioText_;
};

// The instance's text for the key, with reporting on.
Vex::PString GetInterfaceText(const Vex::PString& key);
