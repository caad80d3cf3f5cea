/*
 * Builds the nested containers that replace loose mesh, bogey and track tags of old configs, one
 * builder for each group of kinds. A builder reads the old tags, derives paths and entries from
 * them, stores the new container in the config and removes tags it has used up. Some also load the
 * mesh, since the number of track or name entries depends on which attachment points it has. The
 * kind rules of the config upgrade decide which builder runs, and they remove some remaining tags
 * afterwards.
 */
#include "content/upgrade/legacy_mesh_tables.h"

#include <string>

#include "content/kex_names.h"
#include "content/mesh/mesh_data.h"
#include "core/kuid/kuid.h"
#include "vex/base/ascii.h"
#include "vex/base/path.h"

namespace KexLib {
namespace {

ACSChunkRef NewContainer() {
    ACSChunkRef chunk;
    chunk.MakeContainer();
    return chunk;
}

Vex::PString Name(std::string_view text) { return Vex::PString(text); }

// `folder` with `name` joined as a path ("\" between them; the bare name for no folder).
std::string JoinPath(std::string_view folder, std::string_view name) {
    Vex::FilePath path(folder);
    path.AddPath(name);
    return path.Text();
}

// A false result is not an error for the callers: they leave out what would have come from the
// mesh and keep the rest.
bool LoadMesh(MeshData& mesh, std::string_view path) { return mesh.Load(Name(path), nullptr); }

bool HasPoint(MeshData& mesh, const std::string& name) { return mesh.FindByName(name) != nullptr; }

// One attached-track entry: the track, the two point names and the adjoining-track flag.
void AddAttachedTrack(ACSChunkRef& tracks, const std::string& entryName, const KUID& track, const std::string& first,
                      const std::string& second, int32_t adjoining) {
    ACSChunkRef entry = NewContainer();
    entry.SetKUID(Names::kTrack, track);
    ACSChunkRef vertices = NewContainer();
    vertices.SetString(Names::kZero, first);
    vertices.SetString(Names::kOne, second);
    entry.SetChild(Names::kVertices, vertices);
    entry.SetInt(Names::kUseadjoiningtracktype, adjoining);
    // The finished entry goes in under the given name; the point names are stored as "0" and "1"
    // inside "vertices".
    tracks.SetChild(Name(entryName), entry);
}

// Adds "<prefix><i + 1>" for every i whose points "<stem><i>a" and "<stem><i>b" both exist,
// stopping at the first i where either is missing.
void AddTrackPairs(ACSChunkRef& tracks, MeshData& mesh, const std::string& stem, const std::string& prefix,
                   const KUID& track, int32_t adjoining) {
    // Points count from 0 but entries from 1: "a.road0a" and "a.road0b" become "road1". If
    // "a.road1b" is missing the loop ends there, even if a full pair exists at 2.
    for (uint32_t i = 0;; ++i) {
        const std::string first = stem + std::to_string(i) + "a";
        const std::string second = stem + std::to_string(i) + "b";
        if (!HasPoint(mesh, first) || !HasPoint(mesh, second)) return;
        AddAttachedTrack(tracks, prefix + std::to_string(i + 1), track, first, second, adjoining);
    }
}

void AddBogey(ACSChunkRef& bogeys, const KUID& kuid, int32_t reversed) {
    ACSChunkRef entry = NewContainer();
    entry.SetKUID(Names::kBogey, kuid);
    entry.SetInt(Names::kReversed, reversed);
    // The current size is the name of the next entry, so forward and reversed bogeys share one
    // sequence: "0", "1" and so on.
    bogeys.SetChild(Name(std::to_string(bogeys.GetChildCount())), entry);
}

// Reads the tag as a KUID; a non-null one is removed and added as a bogey.
bool TakeBogey(ACSChunkRef& config, ACSChunkRef& bogeys, const Vex::PString& name, int32_t reversed) {
    const KUID kuid = config.GetKUID(name, KUID::Null);
    // An absent tag reads as null here, so a missing bogey and a null one are treated alike, and a
    // null one keeps its tag.
    if (kuid.IsNull()) return false;
    AddBogey(bogeys, kuid, reversed);
    config.RemoveChild(name);
    return true;
}

} // namespace

// For "bg" the body is "bg.pm" and the shadow "bg_shadow/bg_shadow.pm". The body alone is marked
// for automatic creation. An existing mesh table is not checked for here; the caller does that.
void BuildBogeyMeshTable(ACSChunkRef& config, std::string_view af) {
    const std::string a(af);
    ACSChunkRef table = NewContainer();
    ACSChunkRef body = NewContainer();
    body.SetString(Names::kMesh, a + ".pm");
    body.SetInt(Names::kAutoCreate, 1);
    table.SetChild(Names::kDefault, body);
    ACSChunkRef shadow = NewContainer();
    shadow.SetString(Names::kMesh, a + "_shadow/" + a + "_shadow.pm");
    shadow.SetInt(Names::kAutoCreate, 0);
    table.SetChild(Names::kShadow, shadow);
    config.SetChild(Names::kMeshTable, table);
}

void BuildJunctionMeshTable(ACSChunkRef& config) {
    const std::string mode0 = config.GetString(Names::kMode0);
    const std::string mode1 = config.GetString(Names::kMode1);
    ACSChunkRef table = NewContainer();
    // Stored before it has any entries; the lambda below fills the same chunk through its handle.
    // With both modes empty the config is left with an empty table.
    config.SetChild(Names::kMeshTable, table);
    auto add = [&](const std::string& mode, const char* autoCreate, const Vex::PString& tag) {
        if (mode.empty()) return;
        ACSChunkRef entry = NewContainer();
        entry.SetString(Names::kMesh, mode + "/" + mode + ".im");
        entry.SetString(Names::kAutoCreate, autoCreate);
        // The entry name is lowered but the path keeps its case: mode "L" gives the entry "l" with
        // the mesh "L/L.im". An empty mode adds nothing and its tag is not removed.
        table.SetChild(Name(Vex::AsciiLowered(mode)), entry);
        config.RemoveChild(tag);
    };
    add(mode0, "1", Names::kMode0);
    add(mode1, "0", Names::kMode1);
}

void BuildCrossingMeshTable(ACSChunkRef& config) {
    if (config.HasChild(Names::kMeshTable)) return;
    const std::string m = config.GetString(Names::kMode0);
    // Without a mode the folder is empty and the name falls back to "mode0.im". For "xing" the
    // path is "xing\xing.im", with the animation "anim.kin" in the same folder.
    const std::string meshPath = JoinPath(m, (m.empty() ? std::string("mode0") : m) + ".im");
    const std::string animPath = JoinPath(m, "anim.kin");

    ACSChunkRef table = NewContainer();
    ACSChunkRef entry = NewContainer();
    entry.SetString(Names::kMesh, meshPath);
    entry.SetString(Names::kAnim, animPath);
    entry.SetInt(Names::kAutoCreate, 1);
    table.SetChild(Names::kDefault, entry);
    config.SetChild(Names::kMeshTable, table);

    MeshData mesh;
    const bool loaded = LoadMesh(mesh, meshPath);
    if (loaded) mesh.LoadAnimation(Name(animPath));
    // Both mode tags go whether or not the mesh could be loaded, as the table already holds the
    // path.
    config.RemoveChild(Names::kMode0);
    config.RemoveChild(Names::kMode1);

    // Attached tracks that the config brings along are kept, and without a mesh there are no
    // points to build from. The table stays in both cases.
    if (config.HasChild(Names::kAttachedTrack) || !loaded) return;
    // Read but not removed here; the caller drops both tags after this function returns. A missing
    // one is used as the null KUID.
    const KUID road = config.GetKUID(Names::kRoad, KUID::Null);
    const KUID track = config.GetKUID(Names::kTrack, KUID::Null);
    ACSChunkRef tracks = NewContainer();
    AddTrackPairs(tracks, mesh, "a.road", "road", road, 1);
    AddTrackPairs(tracks, mesh, "a.track", "track", track, 1);
    // Stored even if neither kind of point was found, in which case it is empty.
    config.SetChild(Names::kAttachedTrack, tracks);
}

void BuildTurntableMeshTable(ACSChunkRef& config) {
    if (config.HasChild(Names::kMeshTable)) return;
    const std::string m0 = config.GetString(Names::kMode0);
    const std::string m1 = config.GetString(Names::kMode1);
    // With an empty mode this is a path made of the extension alone, which is why each use below
    // tests the mode first.
    const std::string path0 = JoinPath(m0, m0 + ".im");
    const std::string path1 = JoinPath(m1, m1 + ".im");

    // An empty mode names no mesh: it adds no entry and loads nothing.
    ACSChunkRef table = NewContainer();
    if (!m0.empty()) {
        ACSChunkRef entry = NewContainer();
        entry.SetString(Names::kMesh, path0);
        entry.SetInt(Names::kAutoCreate, 1);
        table.SetChild(Names::kDefault, entry);
    }
    if (!m1.empty()) {
        ACSChunkRef entry = NewContainer();
        entry.SetString(Names::kMesh, path1);
        table.SetChild(Names::kTurntable, entry);
    }
    config.SetChild(Names::kMeshTable, table);

    MeshData outer;
    MeshData inner;
    // The mode is tested before the load, so an empty one does not reach the mesh reader.
    const bool outerLoaded = !m0.empty() && LoadMesh(outer, path0);
    const bool innerLoaded = !m1.empty() && LoadMesh(inner, path1);
    config.RemoveChild(Names::kMode0);
    config.RemoveChild(Names::kMode1);

    // Both meshes are needed: the outer one has the "a.otrack" points, the inner one the
    // "a.itrack" points. On an early return "track" stays in the config, as nothing has taken over
    // its KUID.
    if (config.HasChild(Names::kAttachedTrack) || !outerLoaded || !innerLoaded) return;
    const KUID track = config.GetKUID(Names::kTrack, KUID::Null);
    ACSChunkRef tracks = NewContainer();
    AddTrackPairs(tracks, outer, "a.otrack", "tracko", track, 0);
    AddTrackPairs(tracks, inner, "a.itrack", "tracki", track, 0);
    config.SetChild(Names::kAttachedTrack, tracks);
    config.RemoveChild(Names::kTrack);
}

void BuildTraincarMeshTable(ACSChunkRef& config, std::string_view af) {
    const std::string a(af);
    // Builds one entry whose folder and file share a name: "loco" with "_body" gives
    // "loco_body\loco_body.pm".
    auto entry = [&a](const char* suffix, int32_t autoCreate) {
        ACSChunkRef mesh = NewContainer();
        mesh.SetString(Names::kMesh, JoinPath(a + suffix, a + suffix + ".pm"));
        mesh.SetInt(Names::kAutoCreate, autoCreate);
        return mesh;
    };
    ACSChunkRef table = NewContainer();
    ACSChunkRef body = entry("_body", 1);
    table.SetChild(Names::kDefault, body);
    ACSChunkRef shadow = entry("_shadow", 0);
    table.SetChild(Names::kShadow, shadow);
    config.SetChild(Names::kMeshTable, table);
}

void BuildTraincarBogeys(ACSChunkRef& config) {
    ACSChunkRef bogeys = NewContainer();
    // The unnumbered tags come first, so they take the lowest entry numbers ahead of "bogey-0" and
    // its successors.
    TakeBogey(config, bogeys, Names::kBogey, 0);
    TakeBogey(config, bogeys, Names::kBogeyR, 1);
    for (uint32_t i = 0;; ++i) {
        const std::string stem = "bogey-" + std::to_string(i);
        const bool forward = TakeBogey(config, bogeys, Name(stem), 0);
        // Both directions are tried in separate statements, so that finding the forward bogey does
        // not skip the reversed one. The loop ends at the first number with neither: "bogey-0-r"
        // alone keeps it going to 1.
        const bool reversed = TakeBogey(config, bogeys, Name(stem + "-r"), 1);
        if (!forward && !reversed) break;
    }
    // Stored even when no bogey was found, so the config then holds an empty list.
    config.SetChild(Names::kBogeys, bogeys);
}

// Counts from "a.name0" up to the first missing number, so points behind a gap are not counted. A
// mesh that cannot be loaded counts as having none.
uint32_t CountNameAttachments(std::string_view meshPath) {
    MeshData mesh;
    if (!LoadMesh(mesh, meshPath)) return 0;
    uint32_t count = 0;
    while (HasPoint(mesh, "a.name" + std::to_string(count))) ++count;
    return count;
}

void BuildSceneryMeshTable(ACSChunkRef& config, std::string_view af) {
    const std::string meshPath = std::string(af) + ".im";
    ACSChunkRef body = NewContainer();
    body.SetInt(Names::kAutoCreate, 1);
    body.SetString(Names::kMesh, meshPath);
    // The flag has to be read before its tag is removed below. Zero or a missing tag means no
    // animation entries.
    if (config.GetInt(Names::kAutoAnimation, 0) != 0) {
        body.SetString(Names::kAnim, "anim.kin");
        body.SetFloat(Names::kAnimationLoopSpeed, 1.0f);
    }
    config.RemoveChild(Names::kAutoAnimation);

    const uint32_t names = CountNameAttachments(meshPath);
    if (names > 0) {
        // The font tags are copied into each effect and left in the config; the upgrade removes
        // them after this builder has run. Empty ones are not written.
        const std::string colour = config.GetString(Names::kFontcolor);
        const std::string size = config.GetString(Names::kFontsize);
        ACSChunkRef effects = NewContainer();
        for (uint32_t i = 0; i < names; ++i) {
            ACSChunkRef effect = NewContainer();
            effect.SetString(Names::kKind, "name");
            effect.SetString(Names::kAtt, "a.name" + std::to_string(i));
            if (!colour.empty()) effect.SetString(Names::kFontcolor, colour);
            if (!size.empty()) effect.SetString(Names::kFontsize, size);
            effect.SetString(Names::kName, "name");
            effects.SetChild(Name(std::to_string(i)), effect);
        }
        body.SetChild(Names::kEffects, effects);
    }

    ACSChunkRef table = NewContainer();
    table.SetChild(Names::kDefault, body);
    // "night" moves from a loose tag to a table entry: "lit" becomes the mesh "lit/lit.im", based
    // on the "default" entry above.
    if (config.HasChild(Names::kNight)) {
        const std::string night = config.GetString(Names::kNight);
        config.RemoveChild(Names::kNight);
        ACSChunkRef entry = NewContainer();
        entry.SetString(Names::kMesh, night + "/" + night + ".im");
        entry.SetString(Names::kNightMeshBase, "default");
        table.SetChild(Names::kNight, entry);
    }
    config.SetChild(Names::kMeshTable, table);
}

void ConvertAttachmentsToMeshTable(ACSChunkRef& config) {
    ACSChunkRef table = NewContainer();
    if (config.HasChild(Names::kAttachment)) {
        const ACSChunkRef attachments = config.GetContainer(Names::kAttachment);
        const uint32_t count = attachments.GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            Vex::PString name;
            ACSChunkRef entry = attachments.Get()->GetChildAt(i, name);
            // An attachment that names a point but no parent is tied to "default", the entry made
            // from "mesh" further down. Entries that are not containers are carried over
            // unchanged.
            if (entry->GetKind() == kChunkContainer && entry.HasChild(Names::kAtt) &&
                !entry.HasChild(Names::kAttParent))
                entry.SetString(Names::kAttParent, "default");
            table.SetChild(name, entry);
        }
        // Removed after the loop, which still reads the children by index.
        config.RemoveChild(Names::kAttachment);
    }
    if (config.HasChild(Names::kMesh)) {
        ACSChunkRef entry = NewContainer();
        entry.SetString(Names::kMesh, config.GetString(Names::kMesh));
        entry.SetInt(Names::kAutoCreate, 1);
        table.SetChild(Names::kDefault, entry);
        config.RemoveChild(Names::kMesh);
    }
    // Stored even if the config had neither attachments nor a mesh, which leaves an empty table.
    config.SetChild(Names::kMeshTable, table);
}

} // namespace KexLib
