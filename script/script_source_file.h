#pragma once
// A script source held in memory: read from a plain (".gs") or enciphered (".gse") file and
// written in the form the target's extension names. The container name "" is the plain
// file system.
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class ScriptSourceFile {
public:
    ScriptSourceFile() = default;
    ~ScriptSourceFile() = default;
    ScriptSourceFile(const ScriptSourceFile&) = delete;
    ScriptSourceFile& operator=(const ScriptSourceFile&) = delete;

    // False when the file does not exist or cannot be read.
    bool Load(const Vex::PString& container, const char* path);
    // False for an extension other than "gs" or "gse", and when the old file cannot be
    // removed or the new one cannot be written.
    bool Save(const Vex::PString& container, const char* path);

private:
    Vex::String text_;
};
