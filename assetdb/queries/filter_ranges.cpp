/*
 * Renders and tests the filter elements that hold a KUID set, a time range or an integer range.
 * The field index picks both the name and the record member that Match reads, so an index outside
 * the known ones is named "unknown" and matches nothing. The value texts matter beyond display,
 * since the inherited Equals compares elements by name and value text.
 */
#include "assetdb/queries/filter_ranges.h"

#include <string>

#include "assetdb/records/asset_record.h"
#include "vex/base/format.h"

namespace {

Vex::PString RangeText(int32_t lower, int32_t upper, bool lowerInclusive, bool upperInclusive) {
    std::string text(lowerInclusive ? "[" : "(");
    text += Vex::FormatChecked("%d,%d", {lower, upper});
    text += upperInclusive ? "]" : ")";
    return Vex::PString(text);
}

} // namespace

int32_t BuildVersionNumber(float build) {
    // The 0.1 keeps truncation from losing a step: 2.6f is stored slightly below 2.6, so times 100
    // it gives 259.99999, which would be cut to 259, while 260.09999 becomes 260.
    const double scaled = static_cast<double>(build) * 100.0 + 0.1;
    // Casting a double outside the int32_t range is undefined, so it is clamped first. The negated
    // test also catches NaN, which ends as INT32_MIN.
    if (!(scaled > INT32_MIN && scaled < INT32_MAX)) return scaled > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(scaled);
}

Vex::PString QDBFilterElementKuidSet::GetName() const {
    if (field_ == kAssetId) return Vex::PString("asset-id");
    if (field_ == kProfileMap) return Vex::PString("profile-map");
    return Vex::PString("unknown");
}

Vex::PString QDBFilterElementKuidSet::GetValueText() const {
    std::string text = "(";
    // The set iterates in KUID order, so equal sets give equal texts whatever order they were
    // filled in.
    for (const KUID& kuid : kuids_) {
        text += kuid.ToTagText().View();
        text += ',';
    }
    text += ')';
    return Vex::PString(text);
}

bool QDBFilterElementKuidSet::Match(QDBAssetRecord& record) const {
    if (field_ == kAssetId) return kuids_.count(record.kuid) != 0;
    if (field_ == kProfileMap) return kuids_.count(record.mapKuid) != 0;
    return false;
}

Vex::PString QDBFilterElementTimeRange::GetName() const {
    if (field_ == kInstalled) return Vex::PString("installation-timestamp");
    if (field_ == kModified) return Vex::PString("modification-timestamp");
    return Vex::PString("unknown");
}

Vex::PString QDBFilterElementTimeRange::GetValueText() const {
    // The narrowing affects the text alone; Match compares all 64 bits.
    return RangeText(static_cast<int32_t>(static_cast<uint32_t>(bounds_.lower)),
                     static_cast<int32_t>(static_cast<uint32_t>(bounds_.upper)), bounds_.lowerInclusive,
                     bounds_.upperInclusive);
}

bool QDBFilterElementTimeRange::Match(QDBAssetRecord& record) const {
    if (field_ == kInstalled) return bounds_.Holds(record.installedTime);
    if (field_ == kModified) return bounds_.Holds(record.modifiedTime);
    return false;
}

Vex::PString QDBFilterElementIntRange::GetName() const {
    static const char* const kNames[] = {"local-rating", "author", "version"};
    if (field_ < kRating || field_ > kVersion) return Vex::PString("unknown");
    return Vex::PString(kNames[field_]);
}

Vex::PString QDBFilterElementIntRange::GetValueText() const {
    return RangeText(bounds_.lower, bounds_.upper, bounds_.lowerInclusive, bounds_.upperInclusive);
}

bool QDBFilterElementIntRange::Match(QDBAssetRecord& record) const {
    switch (field_) {
        case kRating: return bounds_.Holds(record.rating);
        case kAuthor: return bounds_.Holds(record.kuid.userId);
        case kVersion: return bounds_.Holds(BuildVersionNumber(record.build));
        default: return false;
    }
}
