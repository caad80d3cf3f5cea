#include "assetdb/archives/korval_resource_database.h"

#include <string>

#include "vex/base/file_system.h"

KorvalResourceDatabase::KorvalResourceDatabase(bool archive, const Vex::PString& rootName, std::string_view folder)
    : archive_(archive ? 1 : 0), name_(rootName) {
    std::string target(folder);
    if (!target.empty() && target.back() != '\\' && target.back() != '/') target.push_back('\\');
    target.append(rootName.View());
    target.append(archive ? ".ja" : "/");
    Vex::FileOps::Subst(name_.View(), target, !archive);
}

KorvalResourceDatabase::~KorvalResourceDatabase() {
    if (!keepSubstitution_) Vex::FileOps::Subst(name_.View());
}
