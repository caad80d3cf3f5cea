/*
 * Settles which soup form a path or an explicit form text asks for, then reads or writes a tree in
 * that form. Load and save both settle the form before they touch the disk, so a refused extension
 * costs no file access. Loading reads from an opened engine file, while saving builds all its
 * bytes in memory and hands them to one whole-file write.
 */
#include "core/soup/soup_file.h"

#include <string>

#include "vex/base/ascii.h"
#include "vex/base/atomic_file.h"
#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "core/soup/text_soup.h"
#include "vex/base/buffer.h"
#include "vex/base/file_system.h"

namespace {

bool HasRoot(const char* rootName) { return rootName && rootName[0] != '\0'; }

} // namespace

Vex::String SoupFileExtension(std::string_view path, const char* form) {
    if (form && form[0] != '\0') {
        std::string_view text(form);
        // Only one dot goes, and the path is not consulted again: a form of "." leaves an empty
        // extension, which is refused.
        if (text.front() == '.') text.remove_prefix(1);
        return Vex::String(text);
    }
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    return Vex::String(path.substr(dot + 1));
}

SoupForm SoupFormOf(std::string_view path, const char* form) {
    const Vex::String extension = SoupFileExtension(path, form);
    if (Vex::AsciiEqualsNoCase(extension, "txt")) return SoupForm::kText;
    if (Vex::AsciiEqualsNoCase(extension, "chump") || Vex::AsciiEqualsNoCase(extension, "cdp") || Vex::AsciiEqualsNoCase(extension, "cdp2")) {
        return SoupForm::kBinary;
    }
    return SoupForm::kUnknown;
}

bool LoadSoupFile(ACSChunkRef& out, const char* rootName, const char* path, const char* form) {
    if (!path) return false;
    const SoupForm kind = SoupFormOf(path, form);
    if (kind == SoupForm::kUnknown) return false;
    // The engine file resolves the root and the letter case of every component.
    TFile file;
    const bool rooted = HasRoot(rootName);
    if (!file.Open(rooted ? rootName : nullptr, path, rooted ? TFile::kModeReadContainer : TFile::kModeReadPlain))
        return false;
    if (kind == SoupForm::kText) {
        // Cleared only now that the file is open, so the refusals above leave the caller's tree
        // alone.
        out.Reset();
        ReadTextSoup(out, file, false);
        return true;
    }
    // The views taken from the root hold the file; our own reference goes with this scope.
    RefPtr<TDBBinaryFile> binary = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    binary->Read(file);
    ACSChunkRef root = binary->GetRoot();
    // A body that could not be read shows up here as a missing or empty root, which still counts
    // as a successful load.
    if (!root || IsNullChunk(root.Get()) || root->GetKind() == kChunkEmpty) {
        out.Reset();
    } else {
        out = std::move(root);
    }
    return true;
}

bool SaveSoupFile(const ACSChunkRef& tree, const char* rootName, const char* path, const char* form) {
    if (!path) return false;
    const SoupForm kind = SoupFormOf(path, form);
    if (kind == SoupForm::kUnknown) return false;

    std::string target = path;
    if (HasRoot(rootName)) {
        // The write below takes a native path, so the root has to be resolved here first.
        auto native = Vex::FileOps::ResolveRooted(rootName, path, true);
        if (!native) return false;
        target = std::move(*native);
    }

    if (kind == SoupForm::kText) {
        std::string bytes;
        AppendSoupText(tree, bytes);
        return Vex::WriteWholeFile(target, bytes.data(), bytes.size());
    }
    TBuffer memory;
    // Both checks come before the target is touched, so a tree that cannot be encoded leaves the
    // old file in place.
    if (!WriteBinarySoup(tree, memory) || memory.GetError() != 0) return false;
    const Vex::DynamicBuffer* bytes = memory.GetBuffer();
    return Vex::WriteWholeFile(target, bytes->Data(), bytes->Length());
}
