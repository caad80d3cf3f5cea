/*
 * Defines fixed strings shared by the content code, as PString constants, and lists them in a
 * table of pointers. Code can use a constant by name or walk the whole set through All, which
 * returns the table and its length. The table stores addresses, so its entries are the very
 * constants and not copies. A new string needs a definition here, a line in the table and a
 * declaration in the header; a constant left out of the table still compiles, but All does not
 * report it.
 */
#include "content/kex_names.h"

namespace KexLib::Names {

// The header has to declare these extern, because a const at namespace scope is otherwise local to
// its source file. Unless PString can be built at compile time, they are filled in at start-up,
// and a static initialiser in another source file may then run before them.
const Vex::PString kSemicolon(";");
const Vex::PString kExclamation("!");
// The backslash is only C++ escaping; the text is a single quote character of the double kind.
const Vex::PString kDoubleQuote("\"");
const Vex::PString kDot(".");
const Vex::PString kDotDot("..");
// The dot is part of the text: "hull.pm" ends with it, "hullpm" does not. A comparison with a bare
// "pm" would fail.
const Vex::PString kPmExtension(".pm");
// Texts, not numbers: "0" and "00" are different strings although both read as zero.
const Vex::PString kZero("0");
const Vex::PString kOne("1");
const Vex::PString kZeroZero("00");
const Vex::PString kZX("ZX");
const Vex::PString k1800s("1800s");
const Vex::PString kAlias("alias");
const Vex::PString kAnim("anim");
// The text holds a dot that the identifier drops, so this is a different name from "anim".
const Vex::PString kAnimKin("anim.kin");
const Vex::PString kAnimation("animation");
const Vex::PString kAnimationLoopSpeed("animation-loop-speed");
const Vex::PString kAssetFilename("asset-filename");
const Vex::PString kArrayElement("array-element");
const Vex::PString kAttachment("attachment");
const Vex::PString kAttachedTrack("attached-track");
// Whole strings are compared, so "att", "att-parent" and "attachment" are three separate names and
// none stands for another.
const Vex::PString kAtt("att");
const Vex::PString kAttParent("att-parent");
const Vex::PString kAuthor("author");
const Vex::PString kAutoAnimation("auto-animation");
const Vex::PString kAutoCreate("auto-create");
const Vex::PString kBehavior("behavior");
const Vex::PString kBool("bool");
// Singular and plural are separate names here and further down: bogey and bogeys, light and
// lights, mesh and meshes, thumbnail and thumbnails. Swapping two of them still compiles.
const Vex::PString kBogey("bogey");
const Vex::PString kBogeyR("bogey-r");
const Vex::PString kBogeys("bogeys");
const Vex::PString kBridge("bridge");
// The leading dot is part of the text and is what Dot in the identifier spells out.
const Vex::PString kDotCache(".cache");
const Vex::PString kCamera("camera");
// One word without a hyphen, although neighbours such as "category-era" have one; the identifier
// shows this by its single capital.
const Vex::PString kCameradefault("cameradefault");
const Vex::PString kCameralist("cameralist");
// An underscore, not a hyphen. "chunky_mesh" and "unit_mesh" do the same, while "chunky-track"
// takes a hyphen, so the separator cannot be worked out from the identifier.
const Vex::PString kCastsShadows("casts_shadows");
const Vex::PString kCategory("category");
const Vex::PString kCategoryEra("category-era");
const Vex::PString kCategoryRegion("category-region");
const Vex::PString kCategoryClass("category-class");
const Vex::PString kChunkyTrack("chunky-track");
const Vex::PString kChunkyMesh("chunky_mesh");
const Vex::PString kCollateMeshes("collate-meshes");
const Vex::PString kCombobox("combobox");
// "combobox" is the tail of this text, so a search by substring or suffix would confuse the two.
const Vex::PString kIntcombobox("intcombobox");
const Vex::PString kCompulsory("compulsory");
const Vex::PString kContactEmail("contact-email");
const Vex::PString kContactWebsite("contact-website");
// The digit belongs to the text, with no hyphen before it, as in "mode0" and "vector2".
const Vex::PString kContainerType0("container-type0");
const Vex::PString kClasslibrary("classlibrary");
const Vex::PString kClass("class");
const Vex::PString kDatatype("datatype");
const Vex::PString kDefault("default");
const Vex::PString kDescription("description");
// The identifier does not follow the text here: kDirEntry is "__dir", and kFileNameEntry below is
// "__filename". Both begin with two underscores, which sets them apart from the other names in the
// list.
const Vex::PString kDirEntry("__dir");
const Vex::PString kDisabled("disabled");
const Vex::PString kDoublestring("doublestring");
const Vex::PString kDoubleTrack("double-track");
const Vex::PString kDrivercharacter("drivercharacter");
const Vex::PString kExtensions("extensions");
const Vex::PString kFileNameEntry("__filename");
const Vex::PString kFloat("float");
const Vex::PString kFloatlist("floatlist");
const Vex::PString kFontsize("fontsize");
const Vex::PString kGroundtexture("groundtexture");
const Vex::PString kGs("gs");
const Vex::PString kEffects("effects");
const Vex::PString kEffectAttachment("effect-attachment");
const Vex::PString kEffectCorona("effect-corona");
const Vex::PString kElement("element");
const Vex::PString kElementType("element-type");
const Vex::PString kEmpty("");
const Vex::PString kEmail("email");
const Vex::PString kFilepath("filepath");
const Vex::PString kFilepathedit("filepathedit");
const Vex::PString kFontcolor("fontcolor");
const Vex::PString kFilter("filter");
const Vex::PString kHeight("height");
const Vex::PString kIcon("icon");
const Vex::PString kIconTexture("icon-texture");
const Vex::PString kImage("image");
const Vex::PString kInitialCount("initial-count");
const Vex::PString kInherit("inherit");
const Vex::PString kInt("int");
const Vex::PString kInterior("interior");
const Vex::PString kIsinputboxon("isinputboxon");
// The mesh checks' tests set a node's kind under this name in its config.
const Vex::PString kKind("kind");
const Vex::PString kKuid("kuid");
const Vex::PString kKuidbrowser("kuidbrowser");
const Vex::PString kKorvalBuild("korval-build");
const Vex::PString kLicense("license");
const Vex::PString kLights("lights");
const Vex::PString kListbox("listbox");
const Vex::PString kMap("map");
const Vex::PString kMesh("mesh");
const Vex::PString kLight("light");
const Vex::PString kMeshes("meshes");
const Vex::PString kMeshElement("mesh-element");
const Vex::PString kMeshReducingTrack("mesh-reducing-track");
const Vex::PString kObsoleteTrack("obsolete-track");
const Vex::PString kMeshTable("mesh-table");
const Vex::PString kMin("min");
const Vex::PString kMax("max");
const Vex::PString kSize("size");
const Vex::PString kMini("mini");
const Vex::PString kMocrossing("mocrossing");
const Vex::PString kMojunction("mojunction");
const Vex::PString kMosignal("mosignal");
const Vex::PString kMospeedboard("mospeedboard");
const Vex::PString kMode0("mode0");
const Vex::PString kMode1("mode1");
const Vex::PString kName("name");
const Vex::PString kNight("night");
const Vex::PString kNightMeshBase("night-mesh-base");
const Vex::PString kNumarray("numarray");
const Vex::PString kObsoleteTable("obsolete-table");
const Vex::PString kObsoleteTag("obsolete-tag");
const Vex::PString kOrganisation("organisation");
const Vex::PString kParent("parent");
const Vex::PString kPantograph("pantograph");
const Vex::PString kQueues("queues");
const Vex::PString kRegion("region");
const Vex::PString kRem("rem");
const Vex::PString kReversed("reversed");
const Vex::PString kRgb("rgb");
const Vex::PString kRoad("road");
const Vex::PString kRunningNumbers("running-numbers");
const Vex::PString kMeshAsset("mesh-asset");
const Vex::PString kSavingname("savingname");
const Vex::PString kScenery("scenery");
const Vex::PString kSceneryTrackside("scenery-trackside");
const Vex::PString kScript("script");
const Vex::PString kScriptlibrary("scriptlibrary");
const Vex::PString kShadow("shadow");
const Vex::PString kSmoke("smoke");
const Vex::PString kSound("sound");
const Vex::PString kSoundscript("soundscript");
const Vex::PString kSource("source");
const Vex::PString kString("string");
const Vex::PString kStringkuid("stringkuid");
const Vex::PString kStringkuidbrowser("stringkuidbrowser");
const Vex::PString kStringTable("string-table");
const Vex::PString kSubpossibilities("subpossibilities");
const Vex::PString kTagarray("tagarray");
const Vex::PString kThumbnail("thumbnail");
const Vex::PString kThumbnails("thumbnails");
const Vex::PString kTopLevel("top-level");
const Vex::PString kTrack("track");
const Vex::PString kSpline("spline");
const Vex::PString kTrackside("trackside");
const Vex::PString kTraincar("traincar");
const Vex::PString kTunnel("tunnel");
const Vex::PString kTurntable("turntable");
const Vex::PString kType("type");
const Vex::PString kUnique("unique");
const Vex::PString kUnitMesh("unit_mesh");
const Vex::PString kUseadjoiningtracktype("useadjoiningtracktype");
const Vex::PString kUsername("username");
const Vex::PString kValidation("validation");
const Vex::PString kValue("value");
// Four names that differ only in the last digit; there is no "vector1" or plain "vector" in the
// list.
const Vex::PString kVector2("vector2");
const Vex::PString kVector3("vector3");
const Vex::PString kVector4("vector4");
const Vex::PString kVector5("vector5");
const Vex::PString kVertices("vertices");
const Vex::PString kWidth("width");
const Vex::PString kWebsite("website");
const Vex::PString kTexture("texture");
const Vex::PString kSequence("sequence");
const Vex::PString kLifetime("lifetime");
const Vex::PString kMaxsize("maxsize");
const Vex::PString kMinsize("minsize");
const Vex::PString kRate("rate");
const Vex::PString kVelocity("velocity");
const Vex::PString kFile("file");

namespace {
// One pointer for each constant above, in the same order. That order is not sorted ("light" comes
// after "mesh"), so a binary search over the table would go wrong. The names test expects 175
// entries with distinct texts, so its count has to change together with the table.
const Vex::PString* const kAll[] = {
    &kSemicolon,
    &kExclamation,
    &kDoubleQuote,
    &kDot,
    &kDotDot,
    &kPmExtension,
    &kZero,
    &kOne,
    &kZeroZero,
    &kZX,
    &k1800s,
    &kAlias,
    &kAnim,
    &kAnimKin,
    &kAnimation,
    &kAnimationLoopSpeed,
    &kAssetFilename,
    &kArrayElement,
    &kAttachment,
    &kAttachedTrack,
    &kAtt,
    &kAttParent,
    &kAuthor,
    &kAutoAnimation,
    &kAutoCreate,
    &kBehavior,
    &kBool,
    &kBogey,
    &kBogeyR,
    &kBogeys,
    &kBridge,
    &kDotCache,
    &kCamera,
    &kCameradefault,
    &kCameralist,
    &kCastsShadows,
    &kCategory,
    &kCategoryEra,
    &kCategoryRegion,
    &kCategoryClass,
    &kChunkyTrack,
    &kChunkyMesh,
    &kCollateMeshes,
    &kCombobox,
    &kIntcombobox,
    &kCompulsory,
    &kContactEmail,
    &kContactWebsite,
    &kContainerType0,
    &kClasslibrary,
    &kClass,
    &kDatatype,
    &kDefault,
    &kDescription,
    &kDirEntry,
    &kDisabled,
    &kDoublestring,
    &kDoubleTrack,
    &kDrivercharacter,
    &kExtensions,
    &kFileNameEntry,
    &kFloat,
    &kFloatlist,
    &kFontsize,
    &kGroundtexture,
    &kGs,
    &kEffects,
    &kEffectAttachment,
    &kEffectCorona,
    &kElement,
    &kElementType,
    &kEmpty,
    &kEmail,
    &kFilepath,
    &kFilepathedit,
    &kFontcolor,
    &kFilter,
    &kHeight,
    &kIcon,
    &kIconTexture,
    &kImage,
    &kInitialCount,
    &kInherit,
    &kInt,
    &kInterior,
    &kIsinputboxon,
    &kKind,
    &kKuid,
    &kKuidbrowser,
    &kKorvalBuild,
    &kLicense,
    &kLights,
    &kListbox,
    &kMap,
    &kMesh,
    &kLight,
    &kMeshes,
    &kMeshElement,
    &kMeshReducingTrack,
    &kObsoleteTrack,
    &kMeshTable,
    &kMin,
    &kMax,
    &kSize,
    &kMini,
    &kMocrossing,
    &kMojunction,
    &kMosignal,
    &kMospeedboard,
    &kMode0,
    &kMode1,
    &kName,
    &kNight,
    &kNightMeshBase,
    &kNumarray,
    &kObsoleteTable,
    &kObsoleteTag,
    &kOrganisation,
    &kParent,
    &kPantograph,
    &kQueues,
    &kRegion,
    &kRem,
    &kReversed,
    &kRgb,
    &kRoad,
    &kRunningNumbers,
    &kMeshAsset,
    &kSavingname,
    &kScenery,
    &kSceneryTrackside,
    &kScript,
    &kScriptlibrary,
    &kShadow,
    &kSmoke,
    &kSound,
    &kSoundscript,
    &kSource,
    &kString,
    &kStringkuid,
    &kStringkuidbrowser,
    &kStringTable,
    &kSubpossibilities,
    &kTagarray,
    &kThumbnail,
    &kThumbnails,
    &kTopLevel,
    &kTrack,
    &kSpline,
    &kTrackside,
    &kTraincar,
    &kTunnel,
    &kTurntable,
    &kType,
    &kUnique,
    &kUnitMesh,
    &kUseadjoiningtracktype,
    &kUsername,
    &kValidation,
    &kValue,
    &kVector2,
    &kVector3,
    &kVector4,
    &kVector5,
    &kVertices,
    &kWidth,
    &kWebsite,
    &kTexture,
    &kSequence,
    &kLifetime,
    &kMaxsize,
    &kMinsize,
    &kRate,
    &kVelocity,
    &kFile,
};
} // namespace

// Works the length out from the array itself, so it follows the table when lines are added: with
// 8-byte pointers, 1400 / 8 = 175. The value passed in count is overwritten. The returned array is
// static, lives as long as the program and must not be freed.
const Vex::PString* const* All(size_t& count) {
    count = sizeof kAll / sizeof kAll[0];
    return kAll;
}

} // namespace KexLib::Names
