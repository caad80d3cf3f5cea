/*
 * Walks an asset folder recursively and picks a check by file extension: a compiled texture needs
 * a description beside it, and a description has its named images looked up, sized and compared.
 * Failures are gathered in a `result` flag handed down by reference, so one bad file does not end
 * the walk. Message texts come from the data manager, which must exist before a problem can be
 * reported; without an error handler, problems only affect the result.
 */
#include "content/texture_descriptions.h"

#include <string>
#include <vector>

#include "content/asset_inside_path.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/image_size.h"
#include "vex/base/path.h"

namespace KexLib {
namespace {

// The two messages about absent images take two arguments, the image and then the description; the
// others take one path.
constexpr uint32_t kNoPrimaryImage = 133;
constexpr uint32_t kNoAlphaImage = 134;
constexpr uint32_t kNoDescription = 186;
constexpr uint32_t kSizesDiffer = 189;
constexpr uint32_t kNotPowerOfTwo = 190;
constexpr uint32_t kCannotLoad = 191;

// Descriptions are read as lines of at most this many bytes, the line end included; a longer
// line goes on as the next one.
constexpr size_t kLineBytes = 511;

Vex::PString Message(uint32_t number, std::initializer_list<Vex::FormatArg> args) {
    return Vex::PString(DataManager::Instance()->FormatMessage(number, args));
}

void PlainError(uint32_t number, std::initializer_list<Vex::FormatArg> args) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportPlainError(Message(number, args));
}

void PlainWarning(uint32_t number, std::initializer_list<Vex::FormatArg> args) {
    if (ErrorHandler* h = ErrorHandler::Instance()) h->ReportPlainWarning(Message(number, args));
}

// Paths in messages are shown with "/" separators.
std::string Shown(const std::string& path) { return Vex::DisplayPath(path); }

std::string Relative(const std::string& path, const char* root) {
    Vex::FilePath relative(path);
    relative.MakeRelativeTo(root ? root : "");
    return Shown(relative.Text());
}

std::string Join(const char* folder, std::string_view name) {
    Vex::FilePath path(folder);
    path.AddPath(name);
    return path.Text();
}

// The "Primary=" and "Alpha=" names of a description; the last line of each kind wins.
struct DescriptionNames {
    std::string primary;
    std::string alpha;
};

std::string CutAtLineEnd(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }

// The key must open the line in exactly this spelling, so "primary=a.bmp" names nothing.
// "Primary=a.bmp" with a carriage return and line feed gives "a.bmp", and a later bare "Primary="
// clears the name again.
void TakeLine(const std::string& line, DescriptionNames& names) {
    static constexpr std::string_view kPrimary = "Primary=";
    static constexpr std::string_view kAlpha = "Alpha=";
    const std::string_view view(line);
    if (view.substr(0, kPrimary.size()) == kPrimary) names.primary = CutAtLineEnd(view.substr(kPrimary.size()));
    if (view.substr(0, kAlpha.size()) == kAlpha) names.alpha = CutAtLineEnd(view.substr(kAlpha.size()));
}

// A description that cannot be opened names no images.
DescriptionNames ReadDescription(const std::string& path) {
    DescriptionNames names;
    Vex::File file;
    if (file.Open(path.c_str(), 0) != 0) return names;
    std::string line;
    char block[4096];
    for (;;) {
        // `line` lives outside the block loop, so a line that spans two reads stays whole. A read
        // error ends the loop just as the end of the file does.
        const int32_t got = file.Read(block, sizeof(block));
        if (got <= 0) break;
        for (int32_t i = 0; i < got; ++i) {
            line.push_back(block[i]);
            if (block[i] == '\n' || line.size() == kLineBytes) {
                TakeLine(line, names);
                line.clear();
            }
        }
    }
    // A last line without a line end still counts.
    if (!line.empty()) TakeLine(line, names);
    return names;
}

// Zero needs its own test, as 0 would pass the bit test. For 64, 64 & 63 is 0; for 100, 100 & 99
// is 96, so 100 is refused.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Missing is also the starting state of an image the description does not name. Loaded means only
// that the size was read, not that its sides are acceptable.
enum class Image { Missing, Unreadable, Loaded };

// Looks up and sizes one image of a description; reports what is wrong with it.
Image CheckImage(const std::string& name, const char* root, const char* folder, const std::string& description,
                 uint32_t missingMessage, Vex::ImageSize& size, bool& result) {
    // Only the image name is lowered, not the folder: "Rust.BMP" is looked for as "rust.bmp".
    const std::string path = Join(folder, Vex::AsciiLowered(name));
    const std::string relative = Relative(path, root);
    // A name that would leave the asset counts as an image that is not there.
    if (!StaysInsideAsset(name) || !Vex::File::Exists(path.c_str())) {
        PlainError(missingMessage, {relative, Relative(description, root)});
        result = false;
        return Image::Missing;
    }
    if (!Vex::ReadImageFileSize(path, size)) {
        PlainError(kCannotLoad, {relative});
        result = false;
        return Image::Unreadable;
    }
    // There is no return here, so the image still counts as Loaded and its size is compared: an
    // alpha of 4 by 3 beside a primary of 4 by 4 is reported for both reasons.
    if (!IsPowerOfTwo(size.width) || !IsPowerOfTwo(size.height)) {
        PlainError(kNotPowerOfTwo, {relative});
        result = false;
    }
    return Image::Loaded;
}

// Image names are resolved from the description's own folder; `root` serves only to shorten the
// reported paths.
void CheckDescription(const char* root, const char* folder, const std::string& description, bool& result) {
    const DescriptionNames names = ReadDescription(description);
    Vex::ImageSize primary, alpha;
    Image primaryState = Image::Missing, alphaState = Image::Missing;
    // A description without a primary name is no problem in itself.
    if (!names.primary.empty()) {
        primaryState = CheckImage(names.primary, root, folder, description, kNoPrimaryImage, primary, result);
        // An unreadable primary ends the description, while a missing one still lets the alpha
        // image be checked.
        if (primaryState == Image::Unreadable) return;
    }
    if (!names.alpha.empty()) {
        alphaState = CheckImage(names.alpha, root, folder, description, kNoAlphaImage, alpha, result);
        if (alphaState == Image::Unreadable) return;
    }
    // A size is filled in only for a loaded image, so both states are tested before the
    // comparison.
    if (primaryState == Image::Loaded && alphaState == Image::Loaded &&
        (primary.width != alpha.width || primary.height != alpha.height)) {
        PlainError(kSizesDiffer, {Shown(description)});
        result = false;
    }
}

// The build that decides whether a compiled texture without description is an error.
int32_t CurrentBuildNumber() { return static_cast<int32_t>(DataManager::Instance()->GetCurrentBuild() * 100.0f + 0.1f); }

} // namespace

bool CheckTextureDescriptions(const char* root, const char* folder) {
    bool result = true;
    std::vector<Vex::FindEntry> entries;
    // A folder that cannot be listed counts as having no problems.
    if (!Vex::File::Find(Join(folder, "*").c_str(), entries)) return result;
    for (const Vex::FindEntry& entry : entries) {
        // Following these two entries would walk the same folder again or climb out of it.
        if (entry.name == "." || entry.name == "..") continue;
        const std::string path = Join(folder, entry.name);
        if (entry.isFolder) {
            // Links to folders are not followed, so a loop of links cannot recurse forever.
            if (entry.isLink) continue;
            // `root` is passed on unchanged, so paths from deeper folders stay relative to the
            // asset.
            if (!CheckTextureDescriptions(root, path.c_str())) result = false;
            continue;
        }
        const Vex::FilePath file(path);
        if (file.IsExt("texture")) {
            if (DataManager::Instance()->GetAssetInArchive()) continue;
            // The full name is kept: "a.texture" needs "a.texture.txt".
            if (Vex::File::Exists((path + ".txt").c_str())) continue;
            // Build 2.85 becomes 285 and gives the warning; 2.901 becomes 290 and gives the error.
            if (CurrentBuildNumber() >= 290)
                PlainError(kNoDescription, {Shown(path)});
            else
                PlainWarning(kNoDescription, {Shown(path)});
            result = false;
        } else if (file.IsExt("convert-tex.txt")) {
            PlainError(kCannotLoad, {Shown(path)});
        } else if (file.IsExt("texture.txt")) {
            CheckDescription(root, folder, path, result);
        }
    }
    return result;
}

} // namespace KexLib
