/*
 * Builds the path of a content root and ties the root's name in the file layer to the database's
 * life: registered by the constructor, removed by the destructor unless it was handed over.
 */
#include "assetdb/archives/korval_resource_database.h"

#include <string>

#include "vex/base/file_system.h"

namespace {

// "<folder>\<name>.ja" for an archive, else "<folder>\<name>".
std::string RootPath(bool archive, const Vex::PString& rootName, std::string_view folder) {
    std::string target(folder);
    // An empty folder gets no separator, so "local" stays relative instead of becoming "\local".
    if (!target.empty() && target.back() != '\\' && target.back() != '/') target.push_back('\\');
    target.append(rootName.View());
    if (archive) target.append(".ja");
    return target;
}

} // namespace

KorvalResourceDatabase::KorvalResourceDatabase(bool archive, const Vex::PString& rootName, std::string_view folder)
    : Vex::ResourceDatabase(std::string(rootName.View()), RootPath(archive, rootName, folder)),
      archive_(archive ? 1 : 0),
      name_(rootName) {
    Vex::FileOps::Subst(name_.View(), archive ? GetFolder() : GetFolder() + "/", !archive);
}

KorvalResourceDatabase::~KorvalResourceDatabase() {
    if (!keepSubstitution_) Vex::FileOps::Subst(name_.View());
}
