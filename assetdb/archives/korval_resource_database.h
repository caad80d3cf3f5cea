#pragma once
// The resource database over one content root: a ".ja" archive or a plain folder. While it
// lives, the root's name is a named root of the file layer, so paths that begin with the name
// reach into the root. A ".ja" archive cannot be opened by this program: its root holds
// nothing.
#include <string>
#include <string_view>

#include "vex/assets/resource_database.h"
#include "vex/base/pstring.h"

// The engine's resource database over the root's folder (or its ".ja" file, which holds
// nothing this program can read), so mesh and texture look-ups stay inside the root.
class KorvalResourceDatabase : public Vex::ResourceDatabase {
public:
    // Registers the root name for "<folder>/<name>.ja" when `archive` is set, else for the
    // folder "<folder>/<name>/".
    KorvalResourceDatabase(bool archive, const Vex::PString& rootName, std::string_view folder);
    // Removes the root name again, unless the substitution was handed over (KeepSubstitution).
    ~KorvalResourceDatabase() override;
    KorvalResourceDatabase(const KorvalResourceDatabase&) = delete;
    KorvalResourceDatabase& operator=(const KorvalResourceDatabase&) = delete;

    bool IsArchive() const { return archive_ != 0; }
    const Vex::PString& GetName() const { return name_; }
    // Leaves the root name registered when this database is deleted; its owner removes it.
    void KeepSubstitution() { keepSubstitution_ = true; }

private:
    unsigned char archive_ = 0;
    Vex::PString name_;
    bool keepSubstitution_ = false;
};
