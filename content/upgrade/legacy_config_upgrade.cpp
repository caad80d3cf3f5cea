/*
 * Turns an old asset config into the current form by editing its tag tree in place, one pass after
 * another. The entry point settles the user name, joins numbered lists and renames library tags,
 * then takes the asset file name and the kind out as plain strings for the rules per kind, which
 * may build mesh tables. Defaults, renames and the removal of leftover tags follow. The order
 * matters: a tag such as "asset-filename" or "fontsize" has to be read by the pass that needs it
 * before a later step drops it.
 */
#include "content/upgrade/legacy_config_upgrade.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "assetdb/vocabulary/vocabulary_lookup.h"
#include "content/data_manager.h"
#include "content/kex_names.h"
#include "content/upgrade/legacy_mesh_tables.h"
#include "content/upgrade/legacy_tag_cleanup.h"
#include "core/kuid/kuid.h"
#include "vex/base/ascii.h"

namespace KexLib {
namespace {

using Vex::PString;

const PString kFunction("function");
const PString kAuteur("auteur");
const PString kOrganization("organization");
const PString kUserName("user-name");
const PString kDescriptionColon("description:");

// Tags dropped before the renames: translations, origin notes and build stamps of old tools.
constexpr const char* kObsoleteTags[] = {
    ";",        "\"",        "rem",       "licence",    "disclaimer:", "licence:", "licence:-",
    "name-ru",  "name-es",   "name-fr",   "name-pl",    "name-de",     "name-it",  "name-cz",
    "name-cn",  "name-nl",   "name-hu",   "origin",     "objremarks",  "origregion", "orgname",
    "origname", "olvex",     "company",   "korval",     "korval_build", "train-build", "version",
    "obsolete"};

// Words of free text that a forgiving reader turned into tags.
constexpr const char* kStrayWords[] = {"by",   "you",  "this", "the",   "these",     "-",    "all",     "copyright",
                                       "use",  "have", "check", "only", "keep",      "for",  "in",      "alternate",
                                       "feel", "no",   "contact", "created", "//",   ";",    "*"};

// Region names that meant "anywhere" in old configs.
constexpr const char* kAnyRegion[] = {"EU", "any region in the world", "World Trees", "ALL"};

// Compares without regard to case, so "MoSpeedBoard" and "mospeedboard" get the same rules. The
// places that use a plain == on a kind are stricter on purpose of their tests.
bool Is(std::string_view kind, std::string_view word) { return Vex::AsciiEqualsNoCase(kind, word); }

void RemoveAll(ACSChunkRef& config, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) config.RemoveChild(PString(names[i]));
}

// Joins the non-empty "<stem><i>" tags into one list and removes them. An empty tag at 0 is
// skipped; at any later index it ends the list. False when none was found.
template <class Transform>
bool JoinNumberedList(ACSChunkRef& config, const std::string& stem, std::string& joined, Transform transform) {
    bool found = false;
    for (uint32_t i = 0;; ++i) {
        const PString name(stem + std::to_string(i));
        const std::string text = config.GetString(name);
        if (text.empty()) {
            // A list may start at 0 or at 1, so a gap is tolerated at index 0 alone. A region at 1
            // by itself is still found, while regions at 0 and 2 give a list of one, and the tag
            // at 2 stays in the config.
            if (i == 0) continue;
            break;
        }
        // The separator depends on found and not on the index, because a list that starts at 1
        // must not begin with ";".
        if (found) joined += ";";
        joined += transform(text);
        found = true;
        config.RemoveChild(name);
    }
    return found;
}

// True when the text has a third part after two are taken off at ",".
bool HasThirdPart(std::string_view text) {
    for (int part = 0; part < 2; ++part) {
        // Once no comma is left the text becomes empty and stays so. "1,2" shrinks to "2" and then
        // to nothing, which gives false; "1,2,3" shrinks to "2,3" and then to "3", which gives
        // true. A trailing comma, as in "1,2,", counts as no third part.
        const size_t comma = text.find(',');
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return !text.empty();
}

// "thumbnails" { "0" { image; width 64; height 64 } } from "icon-texture", which goes.
void ThumbnailsFromIcon(ACSChunkRef& config) {
    if (!config.HasChild(Names::kIconTexture)) return;
    // Existing thumbnails win, even an empty container, and the icon tag is dropped either way. A
    // second call therefore finds no icon and returns at once.
    if (!config.HasChild(Names::kThumbnails)) {
        ACSChunkRef image;
        image.MakeContainer();
        image.SetString(Names::kImage, config.GetString(Names::kIconTexture));
        image.SetInt(Names::kWidth, 64);
        image.SetInt(Names::kHeight, 64);
        ACSChunkRef thumbnails;
        thumbnails.MakeContainer();
        thumbnails.SetChild(Names::kZero, image);
        config.SetChild(Names::kThumbnails, thumbnails);
    }
    config.RemoveChild(Names::kIconTexture);
}

// The "camera" position becomes the next entry of "cameralist", with two zero angles.
void MoveCameraToList(ACSChunkRef& config) {
    if (config.HasChild(Names::kCamera)) {
        ACSChunkRef list = config.GetContainer(Names::kCameralist);
        if (list.IsEmpty()) {
            list.MakeContainer();
            // The new list is put into the config before it is filled. Both refer to the same
            // chunk, so the entry written below shows up in the config too.
            config.SetChild(Names::kCameralist, list);
        }
        std::vector<float> values;
        config.GetFloats(Names::kCamera, values);
        values.push_back(0.0f);
        values.push_back(0.0f);
        // The child count serves as the next number: an empty list gets "camera0", a list that
        // holds "camera0" gets "camera1". A camera of 4,5,6 is stored as 4,5,6,0,0.
        list.SetFloats(PString("camera" + std::to_string(list.GetChildCount())), values);
        config.RemoveChild(Names::kCamera);
    }
    // Set even when the config had no camera at all; an existing default is left alone.
    if (!config.HasChild(Names::kCameradefault)) config.SetInt(Names::kCameradefault, 0);
}

// The file name comes in as an argument because the caller has already removed its tag from the
// config. It is empty when the config had none, and then no mesh table is built for any kind.
void ApplyKindRules(ACSChunkRef& config, const std::string& af, const std::string& kind) {
    const bool hasAf = !af.empty();
    // Asked anew at each use, so it sees the config as it is at that moment. A mesh table that is
    // already there blocks the builders and is kept.
    auto needsTable = [&] { return hasAf && !config.HasChild(Names::kMeshTable); };
    if (Is(kind, "bogey")) {
        if (needsTable()) BuildBogeyMeshTable(config, af);
        config.RemoveChild(Names::kLight);
    }
    if (Is(kind, "behavior")) ThumbnailsFromIcon(config);
    if (Is(kind, "groundtexture") || Is(kind, "texture")) {
        config.RemoveChild(Names::kRgb);
        if (hasAf && !config.HasChild(Names::kTexture)) config.SetString(Names::kTexture, af + ".texture");
        config.RemoveChild(Names::kLight);
    }
    if (Is(kind, "mesh")) config.RemoveChild(Names::kLight);
    if (Is(kind, "mojunction") && needsTable()) BuildJunctionMeshTable(config);
    if (Is(kind, "mocrossing")) {
        if (needsTable()) BuildCrossingMeshTable(config);
        // These two tags must outlive the builder, which reads their KUIDs for the attached
        // tracks. They go even when no table was built.
        config.RemoveChild(Names::kTrack);
        config.RemoveChild(Names::kRoad);
    }
    if (Is(kind, "turntable") && needsTable()) BuildTurntableMeshTable(config);
    if (Is(kind, "traincar")) {
        if (needsTable()) BuildTraincarMeshTable(config, af);
        // Independent of the file name: old bogey tags are gathered for every traincar without
        // "bogeys". An empty "bogeys" container is enough to prevent it.
        if (!config.HasChild(Names::kBogeys)) BuildTraincarBogeys(config);
        config.RemoveChild(Names::kRunningNumbers);
    }
    if (hasAf) {
        // Both removals need a file name. A track then loses "height" and "mini", a bridge loses
        // "mini" but keeps "height".
        if (Is(kind, "track")) config.RemoveChild(Names::kHeight);
        if (Is(kind, "track") || Is(kind, "bridge")) config.RemoveChild(Names::kMini);
    }
    if (Is(kind, "scenery")) {
        if (needsTable()) BuildSceneryMeshTable(config, af);
        config.RemoveChild(PString("bendy"));
    }
    if (Is(kind, "interior")) {
        if (needsTable()) ConvertAttachmentsToMeshTable(config);
        MoveCameraToList(config);
    }
}

// Effects of kind "name" without a name take the effect's own name in "effects".
void NameUnnamedEffects(ACSChunkRef& meshTable) {
    const uint32_t meshes = meshTable.GetChildCount();
    for (uint32_t m = 0; m < meshes; ++m) {
        const ACSChunkRef effects = meshTable.GetContainerAt(m).GetContainer(Names::kEffects);
        const uint32_t count = effects.GetChildCount();
        for (uint32_t e = 0; e < count; ++e) {
            // This is a handle onto the chunk inside the tree, so setting a name on it changes the
            // config without storing anything back.
            ACSChunkRef effect = effects.GetContainerAt(e);
            if (effect.IsEmpty()) continue;
            // The kind is compared exactly here: an effect of kind "Name" stays unnamed.
            if (effect.GetString(Names::kKind) == "name" && effect.GetString(Names::kName).empty())
                effect.SetString(Names::kName, effects.GetChildName(e).View());
        }
    }
}

// Entries without text become "<position>" holding their name; the others stay as they are.
void RebuildSoundLists(ACSChunkRef& config) {
    const ACSChunkRef scripts = config.GetContainer(Names::kSoundscript);
    const uint32_t count = scripts.GetChildCount();
    for (uint32_t s = 0; s < count; ++s) {
        ACSChunkRef script = scripts.GetContainerAt(s);
        const ACSChunkRef sound = script.GetContainer(Names::kSound);
        if (sound.IsEmpty()) continue;
        ACSChunkRef rebuilt;
        rebuilt.MakeContainer();
        const uint32_t entries = sound.GetChildCount();
        for (uint32_t k = 0; k < entries; ++k) {
            PString name;
            ACSChunkRef entry = sound.Get()->GetChildAt(k, name);
            if (entry->GetKind() == kChunkContainer) {
                // A nested container is no sound name: kept whole rather than lost.
                rebuilt.SetChild(name, entry);
                continue;
            }
            const std::string text = sound.GetString(name);
            if (text.empty()) {
                // The number is the position among all entries, not a count of the nameless ones.
                // For a.wav "", b.wav "loud", c.wav "" the result is 0 "a.wav", b.wav "loud", 2
                // "c.wav".
                rebuilt.SetString(PString(std::to_string(k)), name.View());
            } else {
                rebuilt.SetString(name, text);
            }
        }
        script.SetChild(Names::kSound, rebuilt);
    }
}

void ApplyDefaults(ACSChunkRef& config, const std::string& kind) {
    if (config.GetString(Names::kCategoryEra).empty()) config.SetString(Names::kCategoryEra, "1800s");
    // Whether a class is known depends on the kind as well, so a class that suits a traincar can
    // still be replaced in a scenery config.
    if (LookupCategoryClass(kind, config.GetString(Names::kCategoryClass)).empty())
        config.SetString(Names::kCategoryClass, "ZX");
    const std::string region = config.GetString(Names::kCategoryRegion);
    bool anywhere = region.empty();
    // The whole value has to match, so "eu" becomes "00" but a joined list such as "EU;AU" is left
    // as it is.
    for (const char* word : kAnyRegion) anywhere = anywhere || Is(region, word);
    if (anywhere) config.SetString(Names::kCategoryRegion, "00");
}

// The author is the exception among the renames: the text of "auteur" replaces an existing author,
// whereas the other old names give way to a current tag.
void RenameOldTags(ACSChunkRef& config) {
    if (config.HasChild(kAuteur)) {
        config.SetString(Names::kAuthor, config.GetString(kAuteur));
        config.RemoveChild(kAuteur);
    }
    // Each old name gives its text to the new one unless that is already there.
    auto rename = [&config](const PString& from, const PString& to) {
        if (!config.HasChild(from)) return;
        if (!config.HasChild(to)) config.SetString(to, config.GetString(from));
        config.RemoveChild(from);
    };
    rename(kOrganization, Names::kOrganisation);
    rename(kUserName, Names::kUsername);
    rename(Names::kName, Names::kUsername);
    rename(kDescriptionColon, Names::kDescription);
}

// True when the config has a child of that name, of any kind.
bool Exists(const ACSChunkRef& config, const PString& name) {
    return config && !IsNullChunk(config->GetChild(name).Get());
}

// Removes "0", "1", ... (every tag of each) up to the first number that has none.
void RemoveNumberedTags(ACSChunkRef& config) {
    for (uint32_t i = 0;; ++i) {
        const PString name(std::to_string(i));
        if (!Exists(config, name)) return;
        while (Exists(config, name)) config.RemoveChild(name);
    }
}

void RemoveQuotedAndBracedNames(ACSChunkRef& config) {
    // Names are collected first and removed afterwards, so that no index shifts during the walk. A
    // name that occurs twice is collected twice and thus removed twice.
    std::vector<PString> doomed;
    for (uint32_t i = config.GetChildCount(); i-- > 0;) {
        const PString name = config.GetChildName(i);
        if (name.View().find_first_of("\"'{}") != std::string_view::npos) doomed.push_back(name);
    }
    for (const PString& name : doomed) config.RemoveChild(name);
}

} // namespace

void UpgradeLegacyConfig(ACSChunkRef& config) {
    // The schema look-ups and the mesh loads need the data manager: without one this is fatal.
    DataManager::Instance();

    // Has to happen while "asset-filename" is still in the config, since that is the fallback when
    // "name" is empty. An existing user name is not touched here, and "name" is then dropped by
    // the later renames.
    if (config.GetString(Names::kUsername).empty()) {
        const std::string name = config.GetString(Names::kName);
        const std::string af = config.GetString(Names::kAssetFilename);
        if (!name.empty()) {
            config.SetString(Names::kUsername, name);
            config.RemoveChild(Names::kName);
        } else if (!af.empty()) {
            config.SetString(Names::kUsername, af);
        }
    }
    // This comparison is exact, so a config of kind "Map" keeps a region without a valid KUID; the
    // later region rule ignores case and spares it as well.
    if (config.GetString(Names::kKind) == "map" && config.GetKUID(Names::kRegion, KUID::Null).IsNull())
        config.RemoveChild(Names::kRegion);
    for (const PString* name : {&Names::kThumbnail, &Names::kDotCache, &Names::kFileNameEntry, &Names::kDirEntry})
        config.RemoveChild(*name);

    std::string regions;
    if (JoinNumberedList(config, "category-region-", regions, [](const std::string& t) { return Vex::AsciiUppered(t); }))
        config.SetString(Names::kCategoryRegion, regions);
    std::string eras;
    // The transform below reads the last character, which needs a non-empty text; the join
    // guarantees that by skipping or stopping at empty ones. "1950" becomes "1950s", "1960s"
    // stays.
    if (JoinNumberedList(config, "category-era-", eras,
                         [](const std::string& t) { return t.back() == 's' ? t : t + "s"; }))
        config.SetString(Names::kCategoryEra, eras);

    if (config.GetString(Names::kLicense).empty()) config.RemoveChild(Names::kLicense);
    if (!HasThirdPart(config.GetString(Names::kRgb))) config.RemoveChild(Names::kRgb);
    if (config.HasChild(Names::kScriptlibrary)) {
        config.SetString(Names::kScript, config.GetString(Names::kScriptlibrary));
        config.RemoveChild(Names::kScriptlibrary);
    }
    if (config.HasChild(Names::kClasslibrary)) {
        config.SetString(Names::kClass, config.GetString(Names::kClasslibrary));
        config.RemoveChild(Names::kClasslibrary);
    }

    // Copied out before the tag goes, because the rules per kind still derive mesh and texture
    // paths from it.
    const std::string af = config.GetString(Names::kAssetFilename);
    config.RemoveChild(Names::kAssetFilename);
    const std::string kind = config.GetString(Names::kKind);
    ApplyKindRules(config, af, kind);

    // Must come after the rules per kind: the scenery table copies the font tags into its name
    // effects.
    config.RemoveChild(Names::kFontsize);
    config.RemoveChild(Names::kFontcolor);
    // Checked after the rules per kind, so a table they have just built counts too. Without a
    // table "night" stays, as nothing has taken it over.
    if (config.HasChild(Names::kMeshTable)) {
        config.RemoveChild(Names::kNight);
        ACSChunkRef table = config.GetContainer(Names::kMeshTable);
        NameUnnamedEffects(table);
    }
    config.RemoveChild(Names::kType);
    if (!Is(kind, "map")) config.RemoveChild(Names::kRegion);
    RebuildSoundLists(config);
    // A signal keeps its "function" even with "trackside"; a speed board loses it with or without
    // that tag.
    if (Is(kind, "mospeedboard") || (config.HasChild(Names::kTrackside) && !Is(kind, "mosignal")))
        config.RemoveChild(kFunction);

    // Runs after the numbered lists were joined, so a region or era found there is not taken for a
    // missing one.
    ApplyDefaults(config, kind);
    ThumbnailsFromIcon(config);
    RemoveAll(config, kObsoleteTags, std::size(kObsoleteTags));
    RenameOldTags(config);
    RemoveDescriptionTrail(config);
    RemoveAssetTags(config);
    RemoveAll(config, kStrayWords, std::size(kStrayWords));
    RemoveNumberedTags(config);
    RemoveQuotedAndBracedNames(config);

    // Only an existing user name is cut to its first line: writing an empty one into a config
    // without it would add an empty value that the check then refuses.
    if (Exists(config, Names::kUsername)) {
        std::string username = config.GetString(Names::kUsername);
        // Cutting at both characters in turn handles either line ending and any order. "Ann\nB\rC"
        // first becomes "Ann\nB" and then "Ann"; a text without line breaks is kept whole.
        username = username.substr(0, username.find('\r'));
        username = username.substr(0, username.find('\n'));
        config.SetString(Names::kUsername, username);
    }
}

} // namespace KexLib
