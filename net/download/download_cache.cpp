#include "net/download/download_cache.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "core/files/file_helpers.h"
#include "core/soup/soup_file.h"
#include "core/soup/text_soup.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/time.h"

namespace {

const Vex::PString kFileName("cachefilename");
const Vex::PString kDateDownloaded("datedownloaded");
const Vex::PString kDateReferenced("datelastreferenced");
const Vex::PString kState("cachestate");
const Vex::PString kFileSize("cachefilesize");

class Hold {
public:
    explicit Hold(Vex::CriticalSection& lock) : lock_(lock) { lock_.Lock(); }
    ~Hold() { lock_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Vex::CriticalSection& lock_;
};

// Index times are stored as the low 32 bits of the Unix time.
int32_t Now() { return static_cast<int32_t>(static_cast<uint32_t>(Vex::Time::TimeStamp())); }

// The size of a file, or -1 when it cannot be opened.
int64_t SizeOfFile(const std::string& path) {
    Vex::File file;
    if (file.Open(path.c_str(), 0) != 0) return -1;
    return file.Size();
}

// The last component of a path in the program's spelling ("\" and "/" both separate).
std::string_view FileNamePart(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Pages fetched over ftp are kept apart from other complete files.
bool IsPageExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    return Vex::AsciiEqualsNoCase(ext, "htm") || Vex::AsciiEqualsNoCase(ext, "html") ||
           Vex::AsciiEqualsNoCase(ext, "php");
}

} // namespace

DownloadCache::DownloadCache(std::string folder, Vex::CriticalSection& lock)
    : folder_(std::move(folder)), lock_(lock) {
    while (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\')) folder_.pop_back();
}

std::string DownloadCache::KeyOf(const UrlParts& url) {
    UrlParts keyed = url;
    std::memset(keyed.password, 0, sizeof keyed.password);
    return NameForm(FormatUrl(keyed).View());
}

std::string DownloadCache::NameForm(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '{' || c == '}') {
            key += '%';
            key += kHex[byte >> 4];
            key += kHex[byte & 0xF];
        } else {
            key += Vex::AsciiToLower(c);
        }
    }
    return key;
}

bool DownloadCache::IsSafeCacheName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string DownloadCache::IndexPath() const { return folder_ + "/cachefile.txt"; }

std::string DownloadCache::PathOf(std::string_view name) const {
    std::string path = folder_;
    path += '/';
    path += name;
    return path;
}

void DownloadCache::LoadIndex() {
    Hold hold(lock_);
    index_.Reset();
    Vex::File file;
    if (file.Open(IndexPath().c_str(), 0) != 0) return;
    const int64_t size = file.Size();
    if (size <= 0 || size > kMaxIndexBytes) return;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(bytes.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size)) return;
    ACSChunkRef read;
    ReadTextSoupBytes(read, bytes.data(), bytes.size(), false);
    // Only containers whose file name stays inside the cache folder are kept.
    ACSChunkRef kept;
    kept.MakeContainer();
    const uint32_t count = read.GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        ACSChunkRef entry = read.GetContainerAt(i);
        if (!entry) continue;
        const Vex::String name = entry.GetString(kFileName);
        if (!IsSafeCacheName(std::string_view(name))) continue;
        // Keys are kept in the form the file writes them, as new keys are formed.
        const Vex::PString key(NameForm(read.GetChildName(i).View()));
        if (key.Length() == 0) continue;
        kept.SetChild(key, entry);
    }
    index_ = std::move(kept);
}

bool DownloadCache::MakeLocalPath(const char* extension, Vex::FilePath& out) {
    Hold hold(lock_);
    Vex::FileOps::Md(folder_);
    return CreateTemporaryFilePath(Vex::PString(), folder_.c_str(), nullptr, extension, nullptr, out);
}

int64_t DownloadCache::Lookup(const UrlParts& url) {
    Hold hold(lock_);
    ACSChunkRef entry = index_.GetContainer(Vex::PString(KeyOf(url)));
    if (!entry) return 0;
    const Vex::String name = entry.GetString(kFileName);
    if (!IsSafeCacheName(std::string_view(name))) return 0;
    const int64_t size = SizeOfFile(PathOf(std::string_view(name)));
    return size < 0 ? 0 : size;
}

bool DownloadCache::FindAndTouch(const UrlParts& url, Vex::FilePath& outPath, int32_t& outState) {
    Hold hold(lock_);
    ACSChunkRef entry = index_.GetContainer(Vex::PString(KeyOf(url)));
    const Vex::String name = entry ? entry.GetString(kFileName) : Vex::String();
    if (!entry || !IsSafeCacheName(std::string_view(name))) {
        outState = 1;
        return false;
    }
    outPath = Vex::FilePath(PathOf(std::string_view(name)));
    entry.SetInt(kDateReferenced, Now());
    outState = entry.GetInt(kState, kStateIncomplete) != kStateIncomplete ? 3 : 2;
    return true;
}

void DownloadCache::Add(const UrlParts& url, const char* path, bool complete) {
    Hold hold(lock_);
    const Vex::PString key(KeyOf(url));
    ACSChunkRef entry = index_.GetContainer(key);
    if (!entry) entry.MakeContainer();
    const std::string_view fullPath = path ? std::string_view(path) : std::string_view();
    const std::string_view name = FileNamePart(fullPath);
    entry.SetString(kFileName, name);
    const int32_t now = Now();
    entry.SetInt(kDateDownloaded, now);
    entry.SetInt(kDateReferenced, now);
    if (complete) {
        const bool ftp = Vex::AsciiEqualsNoCase(url.scheme, "ftp");
        entry.SetInt(kState, ftp && IsPageExtension(name) ? kStateCompleteFtpPage : kStateComplete);
        const int64_t size = SizeOfFile(std::string(fullPath));
        // The stored size is a 32-bit integer; larger files are recorded as the largest one.
        entry.SetInt(kFileSize, size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
    } else {
        entry.SetInt(kState, kStateIncomplete);
    }
    // SetChild removes the old entry of the key and appends this one at the end.
    index_.SetChild(key, entry);
    SaveIndex();
}

void DownloadCache::DeleteEntryFile(const ACSChunkRef& entry) {
    const Vex::String name = entry.GetString(kFileName);
    if (IsSafeCacheName(std::string_view(name))) Vex::FileOps::Unlink(PathOf(std::string_view(name)));
}

void DownloadCache::Remove(const UrlParts& url) {
    Hold hold(lock_);
    const Vex::PString key(KeyOf(url));
    ACSChunkRef entry = index_.GetContainer(key);
    if (entry) {
        DeleteEntryFile(entry);
        index_.RemoveChild(key);
    }
    SaveIndex();
}

void DownloadCache::Clear() {
    Hold hold(lock_);
    while (index_.GetChildCount() > 0) {
        ACSChunkRef entry = index_.GetContainerAt(0);
        if (entry) DeleteEntryFile(entry);
        const uint32_t before = index_.GetChildCount();
        index_.RemoveChild(index_.GetChildName(0));
        SaveIndex();
        if (index_.GetChildCount() >= before) break;  // never spin on an entry that stays
    }
}

void DownloadCache::SaveIndex() {
    Hold hold(lock_);
    ACSChunkRef tree = index_;
    if (!tree) tree.MakeContainer();
    SaveSoupFile(tree, nullptr, IndexPath().c_str());
}

