// Reads arbitrary bytes as a CDP package and does to it what export and install do: index its
// entries, add one more and remake the tables, take each entry's checksum, drop generated
// textures, and expand every file payload (the declared length capped for the run) into a
// temporary folder. Nothing may crash, and no expansion may produce more than it declared.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assetdb/packages/cdp_package.h"
#include "assetdb/packages/content_checksum.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/packages/package_tables.h"
#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

std::string& OutputFolder() {
    static std::string folder = "/tmp/korval-fuzz-package-" + std::to_string(::getpid());
    return folder;
}

// The folder of this run, removed again when the run ends.
const std::string& OutputFile() {
    static const std::string path = [] {
        ::mkdir(OutputFolder().c_str(), 0700);
        std::atexit([] {
            ::unlink((OutputFolder() + "/out.txt").c_str());
            ::rmdir(OutputFolder().c_str());
        });
        return OutputFolder() + "/out.txt";
    }();
    return path;
}

void ExpandFiles(const ACSChunkRef& files, const char* compression, int depth) {
    if (depth > 32) return;
    const uint32_t count = files.GetChildCount();
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        Vex::PString name;
        ACSChunkRef child = files->GetChildAt(i, name);
        if (!child) continue;
        if (child->GetKind() == kChunkContainer) {
            ExpandFiles(child, compression, depth + 1);
        } else if (child->GetKind() == kChunkRaw) {
            // Large declared lengths would only fill the disk; the cap itself is what matters.
            if (child->GetSize() >= 4 && LoadLE32(child->GetData()) > (1u << 20)) continue;
            if (WritePackageFile(child, OutputFile().c_str(), compression).empty()) {
                struct stat st{};
                const int64_t declared =
                    compression && *compression ? LoadLE32(child->GetData()) : child->GetSize();
                if (::stat(OutputFile().c_str(), &st) != 0 || st.st_size != declared) __builtin_trap();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TBuffer stream;
    stream.Write(data, static_cast<int32_t>(size));
    stream.Seek(0, 0);
    auto file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    file->Read(stream);
    ACSChunkRef root = ChunkOrNull(file->GetRoot());

    CdpPackage package(root);
    ACSChunkRef extra;
    extra.SetKUID(Vex::PString("kuid"), KUID(1, 2, 3));
    Vex::String error;
    AddAssetToPackage(error, package, extra);
    const ACSChunkRef& soup = package.Soup();

    const int32_t count = GetPackageAssetCount(soup);
    for (int32_t i = 0; i < count && i < 64; ++i) {
        ACSChunkRef entry = GetPackageAsset(soup, i);
        volatile bool same = CheckAssetDsid(entry);
        (void)same;
        const Vex::String compression = entry.GetString(Vex::PString("compression"));
        ACSChunkRef files = entry.GetContainer(Vex::PString("files"));
        ExpandFiles(files, compression.c_str(), 0);
        RemoveGeneratedTextures(files);
    }
    return 0;
}
