/*
 * Resolves names within one content root and turns them into file bytes or resources. GetFileName
 * screens a name before any path is opened, and both ReadFile and Get go through it. Get keeps no
 * list of what it made, so two calls for one name run Create twice.
 */
#include "vex/assets/resource_database.h"

#include "vex/assets/resource.h"
#include "vex/assets/resource_type.h"
#include "vex/base/file.h"
#include "vex/base/path.h"

namespace Vex {

ResourceDatabase::ResourceDatabase(std::string rootName, std::string folder)
    : rootName_(std::move(rootName)), folder_(std::move(folder)) {}

ResourceDatabase::~ResourceDatabase() = default;

std::string ResourceDatabase::GetFileName(std::string_view name) const {
    // The colon test also refuses drive-relative names such as "c:x".
    if (name.empty() || FilePath::IsAbsolute(name) || (name.size() > 1 && name[1] == ':')) return {};
    size_t start = 0;
    // Only a whole component equal to ".." is refused: "a/../b" splits into "a" and ".." and
    // fails, while "a..b" passes.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !FilePath::IsSeparator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return {};
        start = end + 1;
    }
    FilePath path(folder_);
    path.AddPath(name);
    return path.IsValid() ? path.Text() : std::string();
}

bool ResourceDatabase::ReadFile(std::string_view name, std::vector<uint8_t>& out) const {
    out.clear();
    const std::string path = GetFileName(name);
    if (path.empty()) return false;
    File file;
    if (file.Open(path.c_str(), 0) != 0) return false;
    const int64_t size = file.Size();
    // The cap also keeps the remaining byte count within the int32_t that Read is given below.
    if (size < 0 || size > (int64_t(256) << 20)) return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        const int32_t got = file.Read(out.data() + done, static_cast<int32_t>(out.size() - done));
        // A short read just continues the loop; no progress before the end fails and leaves out
        // empty, not half filled.
        if (got <= 0) {
            out.clear();
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

Resource* ResourceDatabase::Get(std::string_view name, int32_t /*kind*/) {
    auto exists = [this](std::string_view file) {
        const std::string path = GetFileName(file);
        return !path.empty() && File::Exists(path.c_str());
    };
    auto make = [this, name](ResourceTypeBase* type, std::string file) {
        Resource* resource = type->Create(std::string(name), this);
        const std::string& ext = type->GetExtension();
        const bool text = ext == "txt" || (ext.size() > 4 && ext.compare(ext.size() - 4, 4, ".txt") == 0);
        resource->SetSourceFile(std::move(file), text);
        return resource;
    };
    if (ResourceTypeBase* type = ResourceTypeBase::FindForName(name); type && exists(name))
        return make(type, std::string(name));
    // The resource keeps the name that was asked for, and only its source file gains the ".txt".
    const std::string withText = std::string(name) + ".txt";
    if (ResourceTypeBase* type = ResourceTypeBase::FindForName(withText); type && exists(withText))
        return make(type, withText);
    return nullptr;
}

} // namespace Vex
