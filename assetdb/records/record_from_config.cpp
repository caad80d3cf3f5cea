/*
 * Turns the loosely written keys of a config into the normalised fields of an asset record.
 * FillRecordFromConfig drives the work: it rejects unusable configs first, then calls one function
 * for each derived field and settles the flags itself. The order matters in two places: the kind
 * tags must be known before the map KUID, and the build before the privileges. Two readings of the
 * build are in use, one with range checks and fallbacks for the record and a raw one for the rules
 * on names and regions.
 */
#include "assetdb/records/record_from_config.h"

#include <string_view>

#include "assetdb/records/asset_record.h"
#include "assetdb/vocabulary/list_text.h"
#include "assetdb/vocabulary/vocabulary_lookup.h"
#include "core/text/interface_text_db.h"
#include "core/text/text_helpers.h"
#include "vex/base/ascii.h"

namespace {

// The config's keys, interned once.
struct Keys {
    Vex::PString kuid{"kuid"}, categoryKeyword{"category-keyword"}, company{"company"}, mapKuid{"map-kuid"},
        productType{"product-type"}, privileges{"privileges"}, permitCommit{"permit-commit"},
        permitEdit{"permit-edit"}, permitListing{"permit-listing"}, secret{"secret"}, build{"korval-build"},
        meshTable{"mesh-table"}, klass{"class"}, scriptClass{"scriptclass"}, username{"username"}, name{"name"},
        assetFilename{"asset-filename"}, categoryRegion{"category-region"},
        categoryRegion0{"category-region-0"}, region{"region"}, origin{"origin"}, categoryEra{"category-era"},
        kind{"kind"}, categoryClass{"category-class"}, type{"type"}, trackside{"trackside"},
        istrack{"istrack"}, isroad{"isroad"}, tender{"tender"}, engine{"engine"},
        customCategoryList{"custom-category-list"};
};

// The keys are interned on the first call and then shared, so no interning happens during static
// initialisation.
const Keys& K() {
    static const Keys keys;
    return keys;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Unequal lengths end the comparison here, which keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Vex::AsciiToLower(a[i]) != Vex::AsciiToLower(b[i])) return false;
    }
    return true;
}

Vex::String Lowered(Vex::String text) {
    LowerCaseString(text);
    return text;
}

// The union of the list and the additions, kept in the list's order.
void MergeInto(Vex::String& list, std::string_view additions) {
    // The copy keeps the text being read apart from the list being written.
    const Vex::String held = list;
    AppendMissingElements(held, &list, additions);
}

// (int)(x * 100) in float arithmetic, as the build is compared everywhere.
int32_t Hundredths(float x) { return static_cast<int32_t>(x * 100.0f); }

// Accepts a two-letter code or a region's name in either case, with trailing blanks: "GB  " gives
// GB and "Germany" gives DE. A two-letter token that is no code is still tried as a name, and an
// unknown name adds nothing.
void AddRegionToken(Vex::String token, Vex::String& list) {
    for (char& c : token) c = Vex::AsciiToUpper(c);
    while (!token.empty() && token.back() == ' ') token.pop_back();
    if (token.size() == 2 && IsRegionCode(token)) {
        MergeInto(list, token);
        return;
    }
    const Vex::String code = RegionCodeForName(token);
    if (!code.empty()) MergeInto(list, code);
}

bool IsDigits(std::string_view text) {
    // Empty text passes, so the caller has to check the length as well.
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool IsNameBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

} // namespace

float BuildFromConfig(const ACSChunkRef& config) {
    const Keys& k = K();
    const float x = config.GetFloat(k.build, 0.0f);
    if (x >= 1.0f && x < 100.0f) {
        // The added half hundredth keeps the later truncation from landing one too low: 2.8 is
        // held as 2.805 and compared as 280.
        const float build = x + 0.005f;
        return build;
    }
    if (config.HasChild(k.meshTable) || config.HasChild(k.klass) || config.HasChild(k.scriptClass)) return 2.0f;
    return 1.3f;
}

// No range check or fallback applies here: 150 gives 15000, although BuildFromConfig ignores that
// value, and an absent build gives 0, which counts as older than every threshold it is compared
// with.
int32_t BuildNumberOfConfig(const ACSChunkRef& config) {
    const float sum = config.GetFloat(K().build, 0.0f) + 0.005f;
    return Hundredths(sum);
}

Vex::String MakeDisplayName(const Vex::String& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsNameBlank(text[begin])) ++begin;
    while (end > begin && IsNameBlank(text[end - 1])) --end;
    // Quotes go after the blanks, so blanks inside the quotes stay. The two ends are tested
    // separately and need not match; for a lone quote the first test empties the range and the
    // second then leaves it alone.
    if (begin < end && IsQuote(text[begin])) ++begin;
    if (end > begin && IsQuote(text[end - 1])) --end;
    if (begin == end) return Vex::String(GetInterfaceText(Vex::PString("$cm_general_untitled")).View());
    return text.substr(begin, end - begin);
}

Vex::String AssetNameFromConfig(const ACSChunkRef& config) {
    const Keys& k = K();
    Vex::String name = config.GetString(k.username);
    if (name.empty()) name = config.GetString(k.name);
    if (name.empty()) name = config.GetString(k.assetFilename);
    if (BuildNumberOfConfig(config) < 290) {
        for (char& c : name) {
            if (c == '_') c = ' ';
        }
    }
    return MakeDisplayName(name);
}

Vex::String RegionListFromConfig(const ACSChunkRef& config) {
    const Keys& k = K();
    if (config.HasChild(k.categoryRegion)) return config.GetString(k.categoryRegion);
    Vex::String list;
    if (config.HasChild(k.categoryRegion0)) {
        for (int n = 0;; ++n) {
            // The numbering must have no gaps: a missing or empty entry ends the list, so with 0,
            // 1 and 3 present, 3 is not read.
            const Vex::String token = config.GetString(Vex::PString(Vex::String::Format("category-region-%d", n)));
            if (token.empty()) break;
            AddRegionToken(token, list);
        }
        // Older configs wrote "to" for the generic region.
        if (BuildNumberOfConfig(config) < 250 && EqualsNoCase(list, "to")) list = "00";
        return list;
    }
    if (!config.HasChild(k.region)) {
        // "origin" is consulted only when "region" is absent altogether.
        if (config.HasChild(k.origin)) AddRegionToken(config.GetString(k.origin), list);
        return list;
    }
    const Vex::String region = config.GetString(k.region);
    if (!region.empty() && region[0] == '<') return list;
    AddRegionToken(region, list);
    return list;
}

Vex::String EraListFromConfig(const ACSChunkRef& config) {
    const Keys& k = K();
    if (config.HasChild(k.categoryEra)) return config.GetString(k.categoryEra);
    Vex::String list;
    for (int n = 0;; ++n) {
        const Vex::String text = config.GetString(Vex::PString(Vex::String::Format("category-era-%d", n)));
        if (text.empty()) break;
        // The view points into text, which lives until the end of this pass; trimming moves the
        // view and copies nothing.
        std::string_view token(text);
        while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
        while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
        if (!token.empty() && (token.back() == 's' || token.back() == 'S')) token.remove_suffix(1);
        // A token of the wrong shape is skipped without ending the list: "1950s" has become 1950
        // and is kept, while "ww2" is dropped and the next entry is still read.
        if ((token.size() != 2 && token.size() != 4) || !IsDigits(token)) continue;
        if (!list.empty()) list += ';';
        list += token;
    }
    return list;
}

Vex::String ComputeKindTags(const ACSChunkRef& config) {
    const Keys& k = K();
    const Vex::String kind = Lowered(config.GetString(k.kind));
    Vex::String list = LookupCategoryClass(kind, config.GetString(k.categoryClass));

    Vex::String type = Lowered(config.GetString(k.type));
    // The trackside word may come only from the decision below, not from the config's own type
    // text.
    if (type == "trackside") type.clear();

    const bool trackside =
        config.HasChild(k.trackside) || kind == "mojunction" || kind == "speedboard" || kind == "signal";
    const bool isTrack = config.GetInt(k.istrack, 0) != 0;
    // The first match wins: a non-zero "istrack" beats "isroad", which beats trackside. Trackside
    // asks only whether its key is present, so "trackside 0" counts too.
    if (isTrack) {
        type += ";track";
    } else if (config.GetInt(k.isroad, 0) != 0) {
        type += ";road";
    } else if (trackside) {
        type += ";trackside";
    } else if (config.HasChild(k.istrack)) {
        // Here "istrack" is present but zero, which marks a road when nothing above applied.
        type += ";road";
    }
    if (kind == "traincar") {
        // A tender is tested before an engine, so a traincar with both set is a tender; an engine
        // value other than 1 gives rolling stock.
        if (config.GetInt(k.tender, 0) != 0) {
            type += ";tender";
        } else if (config.GetInt(k.engine, -1) == 1) {
            type += ";locomotive";
        } else {
            type += ";rollingstock";
        }
    }

    // A legacy class stands only when it agrees with the kind and the track flags; the kind's
    // own class is then merged in, else it takes the legacy class's place.
    const Vex::String kindClass = GetKindCategoryClass(kind, type);
    bool keep = !list.empty();
    if (keep) {
        const Vex::String classKind = KindForCategoryClass(list);
        // An empty kind for the class raises no objection, but the "TO" and "TK" tags must still
        // match the two flags exactly.
        keep = (classKind.empty() || EqualsNoCase(classKind, kind)) &&
               MatchListExpression("TO", list) == trackside && MatchListExpression("TK", list) == isTrack;
    }
    if (keep) {
        MergeInto(list, kindClass);
    } else {
        list = kindClass;
    }
    // A class whose "TO" differs from the trackside decision is left as it is.

    if (config.HasChild(k.customCategoryList)) {
        Vex::String custom = config.GetString(k.customCategoryList);
        // A longer text is ignored as a whole, not cut; 64 characters still pass.
        if (custom.size() <= 64) {
            for (char& c : custom) c = Vex::AsciiToUpper(c);
            const Vex::String held = list;
            AppendMissingTags(list, held, custom);
        }
    }
    return list;
}

bool FillRecordFromConfig(const ACSChunkRef& config, QDBAssetRecord& record, bool readKuid) {
    const Keys& k = K();
    if (config.IsEmpty() || config.GetChildCount() == 0) return false;
    if (readKuid) {
        // The KUID is assigned before it is tested, so after this failure the record holds a null
        // KUID while its other fields are untouched.
        record.kuid = config.GetKUID(k.kuid, KUID::Null);
        if (record.kuid.IsNull()) return false;
    }

    record.kindTags = ComputeKindTags(config);
    record.name = AssetNameFromConfig(config);
    record.regionList = RegionListFromConfig(config);
    record.eraList = EraListFromConfig(config);

    Vex::String keywords = config.GetString(k.categoryKeyword);
    if (keywords.empty()) keywords = NormaliseListText(config.GetString(k.company));
    LowerCaseString(keywords);
    record.keywords = std::move(keywords);

    record.mapKuid = MatchListExpression("SS", record.kindTags) ? config.GetKUID(k.mapKuid, KUID::Null) : KUID::Null;
    // A size of -1 means unknown. A caller that has already measured the folder sets the size
    // first and saves a second walk.
    if (record.sizeOnDisk == -1) record.sizeOnDisk = record.MeasureSize();
    record.build = BuildFromConfig(config);

    const Vex::String productType = config.GetString(k.productType);
    // Assign also clears the flag, so a refilled record does not keep an earlier product type's
    // value.
    record.locationFlags.Assign(kLocFromRepaintTool, EqualsNoCase(productType, "reskin"));
    record.locationFlags.Clear(kLocInArchiveKnown);

    const ACSChunkRef privileges = config.GetContainer(k.privileges);
    const bool secret = config.GetInt(k.secret, 0) != 0;
    bool commit = true, edit = true, listing;
    if (Hundredths(record.build) >= 250 || !privileges.IsEmpty()) {
        // Only built-in records have their commit and edit permissions read from the container;
        // for others both stay true.
        if (record.statusFlags.Test(kStatusBuiltIn)) {
            commit = privileges.GetInt(k.permitCommit, 1) != 0;
            edit = privileges.GetInt(k.permitEdit, 1) != 0;
        }
        listing = privileges.GetInt(k.permitListing, 1) != 0;
        // When present, "secret" overrides "permit-listing" in both directions: "secret 0" lists
        // an asset whose container says 0.
        if (config.HasChild(k.secret)) listing = !secret;
    } else {
        listing = !secret && !EqualsNoCase(productType, "template");
    }
    // This follows both branches so that no config can grant commit to a record in the base root.
    if (record.archiveName == BaseRootName()) commit = false;
    record.privilegeFlags.Assign(kPrivPermitCommit, commit);
    record.privilegeFlags.Assign(kPrivPermitEdit, edit);
    record.privilegeFlags.Assign(kPrivListing, listing);

    record.BuildSearchText();
    return true;
}
