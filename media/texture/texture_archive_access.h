#pragma once
// How the texture conversion reaches the resource database of a content root (an archive or
// a top folder of the data folder). The asset database, which owns the archive cache, may
// install its own opener; until one is installed a small counted cache of databases over
// the folders of the data folder serves.
#include "vex/assets/resource_database.h"
#include "vex/base/pstring.h"

struct TextureArchiveAccess {
    // The counted database of the root of that name inside the folder, or null when none can
    // be had (every entry in use).
    Vex::ResourceDatabase* (*open)(const Vex::PString& name, const char* folder) = nullptr;
    void (*release)(Vex::ResourceDatabase* database) = nullptr;
};

// Installs an opener; one with a null member restores the built-in one.
void SetTextureArchiveAccess(const TextureArchiveAccess& access);
Vex::ResourceDatabase* OpenTextureArchive(const Vex::PString& name, const char* folder);
// Nothing for null.
void ReleaseTextureArchive(Vex::ResourceDatabase* database);
