/*
 * Decides whether an asset record passes a tree of filter conditions. A group asks its children in
 * order, stops as soon as the answer is settled and may then invert it; the leaves compare one
 * text field with a stored value or test one condition of the record. Groups own their children
 * and hold no null ones, which lets the loops dereference them unchecked. Elements also describe
 * themselves by a name and a value text, on which the basic comparison of two elements rests.
 */
#include "assetdb/queries/filter_element.h"

#include <string>

#include "assetdb/queries/record_conditions.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/vocabulary/list_text.h"
#include "core/text/text_helpers.h"

bool QDBFilterElement::Equals(const QDBFilterElement& other) const {
    return GetName() == other.GetName() && GetValueText() == other.GetValueText();
}

// Groups.

QDBFilterElementGroup::QDBFilterElementGroup(std::unique_ptr<QDBFilterElement> firstChild) {
    // A null child is dropped, which leaves the group empty.
    if (firstChild) children_.push_back(std::move(firstChild));
}

void QDBFilterElementGroup::AddChild(std::unique_ptr<QDBFilterElement> child) {
    if (child) children_.push_back(std::move(child));
}

Vex::PString QDBFilterElementGroup::GetName() const { return Vex::PString("group"); }

// A group with one "faulty" element gives "(faulty:true)", and an empty group gives "()". Mode and
// negation do not appear in the text, so Equals compares them separately.
Vex::PString QDBFilterElementGroup::GetValueText() const {
    std::string text = "(";
    for (const auto& child : children_) {
        text += child->GetName().View();
        text += ':';
        text += child->GetValueText().View();
    }
    text += ')';
    return Vex::PString(text);
}

// Children are compared by position, so the same conditions in another order make a different
// group. The size check comes first because the loop indexes both lists with one counter.
bool QDBFilterElementGroup::Equals(const QDBFilterElement& other) const {
    const auto* group = dynamic_cast<const QDBFilterElementGroup*>(&other);
    if (!group || group->mode_ != mode_ || group->negate_ != negate_ || group->children_.size() != children_.size()) {
        return false;
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        // Asked in both directions because the two children may be of different types: a group
        // insists on another group, while the basic comparison looks only at name and value text.
        if (!children_[i]->Equals(*group->children_[i]) || !group->children_[i]->Equals(*children_[i])) return false;
    }
    return true;
}

// An empty group matches in either mode, so a negated empty group matches nothing.
bool QDBFilterElementGroup::Match(QDBAssetRecord& record) const {
    bool result = true;
    if (!children_.empty()) {
        if (mode_ == kAnyOf) {
            result = false;
            for (const auto& child : children_) {
                if (child->Match(record)) {
                    result = true;
                    break;
                }
            }
        } else {
            for (const auto& child : children_) {
                if (!child->Match(record)) {
                    result = false;
                    break;
                }
            }
        }
    }
    // Works as an exclusive or: a non-zero negate_ flips the result.
    return result != (negate_ != 0);
}

// Text elements.

QDBFilterElementString::QDBFilterElementString(int32_t field, const Vex::PString& value)
    : field_(field), value_(value) {
    const std::string_view text = value.View();
    // A quoted asset name asks for the whole name: "Box" in quotes is stored as Box with exact_
    // set. The length check keeps a single quote mark from serving as both ends.
    if (field == kAssetName && text.size() > 1 && text.front() == '"' && text.back() == '"') {
        exact_ = 1;
        value_ = Vex::PString(text.substr(1, text.size() - 2));
    }
}

Vex::PString QDBFilterElementString::GetName() const {
    // Indexed by field_, so the order must follow the field constants, with kRegionList last.
    static const char* const kNames[] = {"asset-name", "category-list", "era-list", "keyword-list", "region-list"};
    if (field_ < 0 || field_ > kRegionList) return Vex::PString("unknown");
    return Vex::PString(kNames[field_]);
}

Vex::PString QDBFilterElementString::GetValueText() const { return value_; }

bool QDBFilterElementString::Match(QDBAssetRecord& record) const {
    const std::string_view value = value_.View();
    switch (field_) {
        case kAssetName: {
            // Without a value there is nothing to compare, and the record passes.
            if (value_.IsNull()) return true;
            const char* name = record.DisplayName().c_str();
            if (exact_) return CompareTextNoCase(name, value_.c_str()) == 0;
            bool atStart = false;
            // A hit needs at least the full length of the value; a shorter partial match is not
            // enough. atStart is only there to receive the call's second answer.
            return MatchTextCaseless(name, value_.c_str(), atStart) >= static_cast<int32_t>(value.size());
        }
        case kCategoryList: return MatchListExpression(value, record.kindTags);
        case kEraList: return MatchListExpression(value, record.eraList);
        case kKeywordList: return ContainsAllSubstrings(value, record.searchText);
        case kRegionList: return MatchListExpression(value, record.regionList);
        default: return false;
    }
}

// Boolean elements.

Vex::PString QDBFilterElementBool::GetName() const {
    // Indexed by condition_: a new condition needs its name at the same position as its constant.
    static const char* const kNames[kConditionCount] = {
        "local",        "download-station", "location-unknown", "locally-available",
        "up-to-date",   "obsolete",         "locally-modified", "valid-name",
        "open-for-edit", "in-archive",      "locally-enabled",  "has-missing-dependencies",
        "has-faulty-dependencies", "faulty", "from-colorbarn",  "builtin",
        "listing-privilege", "favorite",    "warnings"};
    if (condition_ < 0 || condition_ >= kConditionCount) return Vex::PString("unknown");
    return Vex::PString(kNames[condition_]);
}

// The value is fixed, so only the name tells two of these elements apart.
Vex::PString QDBFilterElementBool::GetValueText() const { return Vex::PString("true"); }

bool QDBFilterElementBool::Match(QDBAssetRecord& r) const {
    switch (condition_) {
        case kLocal: return RecordIsPresent(r);
        case kDownloadStation: return RecordIsDownloadStationOnly(r);
        // Neither present here nor offered by the download station.
        case kLocationUnknown: return !RecordIsPresent(r) && !r.locationFlags.Test(kLocDownloadStation);
        case kLocallyAvailable: return RecordIsLocallyAvailable(r);
        case kUpToDate: return r.IsUpToDate();
        case kObsolete: return RecordIsReplaced(r);
        // Having a local folder is the whole test; no contents are compared.
        case kLocallyModified: return !r.localPath.empty();
        case kValidName: return !r.DisplayName().empty();
        case kOpenForEdit: return !r.editingPath.empty();
        case kInArchive: return RecordIsInArchive(r);
        case kLocallyEnabled: return r.locationFlags.Test(kLocLocallyEnabled);
        case kHasMissingDependencies: return r.HasMissingDependencies();
        case kHasFaultyDependencies: return r.HasFaultyDependencies();
        case kFaulty: return RecordIsFaulty(r);
        case kFromColorbarn: return r.locationFlags.Test(kLocFromRepaintTool);
        case kBuiltin: return r.statusFlags.Test(kStatusBuiltIn);
        case kListingPrivilege: return r.privilegeFlags.Test(kPrivListing);
        case kFavorite: return r.locationFlags.Test(kLocFavourite);
        case kWarnings: return RecordHasWarnings(r);
        // A condition outside the known range matches no record, just as GetName calls it
        // "unknown".
        default: return false;
    }
}
