#pragma once
// The two calls through which the asset database validates an asset: its config against the
// kind schema and then, only when that passed, the files in its folder. Both empty the error
// handler first and copy its warnings and errors (never its notes) into the caller's log.
// The container that both share belongs to the caller, which deletes it only after both have
// copied their problems: a node takes its problems out of the handler when it goes away.
#include "vex/base/pstring.h"

class ResultsLog;

namespace KexLib {

class Container;

// Loads the config (a path inside the root `archiveName`, or an absolute path when the root
// is empty) and checks it. Configs from build 3.11 on are refused; the obsolete kinds "water"
// and "colorbarn-skin" and archived configs older than build 2.90 are accepted unchecked.
// With a null container a fresh one is used and deleted again. True when acceptable.
bool ValidateAssetConfig(const char* configPath, ResultsLog& log, Container* container,
                         const Vex::PString& archiveName);

// Checks the texture files of the current asset's folder, exports the container and runs its
// container-level conditions. A config without entries passes at once. The problems are
// copied only when something failed. True when acceptable.
bool ValidateAssetFiles(Container& container, ResultsLog& log);

} // namespace KexLib
