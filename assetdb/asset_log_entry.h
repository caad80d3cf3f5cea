#pragma once
// A results-log entry about one asset: the interface text of a key, with the asset as the
// entry's context and its tag form as the "asset_kuid" parameter.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "vex/base/pstring.h"

// The context is a KUID property of the given name (no name by default).
void AddAssetEntry(ResultsLog& log, int32_t severity, const char* key, const KUID& kuid,
                   const Vex::PString& contextName = Vex::PString());
