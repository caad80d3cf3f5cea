#pragma once
// Location keys: one text per place an asset folder can be, "<root>:<folder inside the
// root>", so that a scan can tell the folders the index already knows without opening them.
// A record gives "local:" and its local folder below "local", "editing:" and its editing
// folder below "editing", and "<archive name>:<archive path>". Both sides are built here
// from one canonical form: the root name in lower case (root names ignore case), the folder
// "\"-separated and spelled as on disk, so a record stored with other separators or another
// letter case still matches its folder and is never taken for an unknown one.
#include <set>
#include <string_view>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

class QDBAssetRecord;

// The location keys of the records already in the index (folders a scan need not add).
using KnownLocationKeys = std::set<Vex::String>;

// The key of a folder inside a root; the folder is taken as it is (already canonical, as a
// scan's listing gives it) apart from its separators.
Vex::String MakeLocationKey(const Vex::PString& rootName, std::string_view folderPath);
// Every key of the record: its local folder (more than "local\"), its editing folder (more
// than "editing\") and its archive location. The folders are spelled as on disk.
void AddRecordLocationKeys(const QDBAssetRecord& record, KnownLocationKeys& known);
