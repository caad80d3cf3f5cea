#pragma once
// One place where included files are searched: a folder path and, optionally, the name of
// an engine file container (none or empty: the plain file system).
#include <string>

#include "script/memory/pointer_list.h"
#include "vex/base/pstring.h"

struct IncludePath {
    // Paths live in a 260-byte field; a longer one cannot be searched and fails the build.
    static constexpr size_t kPathField = 260;

    std::string path;
    Vex::PString container;

    bool Fits() const { return path.size() < kPathField; }
};

using IncludePathList = PointerList<IncludePath>;

// The search list of the compile in progress: the source's folder, then the "-i" paths.
IncludePathList& IncludeSearchList();
