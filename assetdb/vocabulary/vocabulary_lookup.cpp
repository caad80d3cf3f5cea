/*
 * Answers vocabulary questions by walking the constant tables in row order and returning a new
 * string, or an empty one when nothing fits. The walks stop at the first fitting row, except the
 * group look-up, which must see the whole table to find the highest priority. Class and type
 * conditions go through the list expression matcher, which is case-sensitive, so text is
 * lower-cased beforehand where case should not count.
 */
#include "assetdb/vocabulary/vocabulary_lookup.h"

#include "assetdb/vocabulary/list_text.h"
#include "assetdb/vocabulary/vocabulary_tables.h"
#include "vex/base/ascii.h"

namespace {

// The length test comes first, which also keeps the index within both texts.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Vex::AsciiToLower(a[i]) != Vex::AsciiToLower(b[i])) return false;
    }
    return true;
}

Vex::String LowerCased(std::string_view text) {
    Vex::String out(text);
    for (char& c : out) c = Vex::AsciiToLower(c);
    return out;
}

} // namespace

bool IsRegionCode(std::string_view text) {
    if (text.size() < 2) return false;
    // The whole 32-bit value is compared, so the two blanks in the upper bytes must be present in
    // the table's codes too.
    const uint32_t code = MakeRegionCode(text[0], text[1]);
    for (const RegionRow& row : RegionTable()) {
        if (row.code == code) return true;
    }
    return false;
}

Vex::String RegionCodeForName(std::string_view name) {
    for (const RegionRow& row : RegionTable()) {
        if (EqualsNoCase(row.name, name)) {
            // The masks drop the two blanks: 0x2020554B gives 0x55 and 0x4B, the letters "UK".
            const char code[2] = {static_cast<char>((row.code >> 8) & 0xFF), static_cast<char>(row.code & 0xFF)};
            return Vex::String(std::string_view(code, 2));
        }
    }
    return Vex::String();
}

Vex::String LookupCategoryClass(std::string_view kind, std::string_view legacyCode) {
    for (const LegacyCategoryRow& row : LegacyCategoryTable()) {
        if (!EqualsNoCase(row.legacyCode, legacyCode)) continue;
        // A row with the right code but another kind does not end the walk, because the same code
        // may stand again further down.
        if (row.kind[0] == '\0' || kind.empty() || EqualsNoCase(row.kind, kind)) return Vex::String(row.categoryClass);
    }
    return Vex::String();
}

Vex::String GetKindCategoryClass(std::string_view kind, std::string_view type) {
    const Vex::String lowerKind = LowerCased(kind);
    const Vex::String lowerType = LowerCased(type);
    for (const KindClassRow& row : KindClassTable()) {
        if (lowerKind != row.kind) continue;
        if (row.typeExpression[0] == '\0' || MatchListExpression(row.typeExpression, lowerType))
            return Vex::String(row.categoryClass);
    }
    return Vex::String();
}

Vex::String KindForCategoryClass(std::string_view classList) {
    for (const KindClassRow& row : KindClassTable()) {
        // The row's class is the expression and the argument the list, so further elements do no
        // harm: "TR;TV" holds for "TR;TV;LOC".
        if (MatchListExpression(row.categoryClass, classList)) return Vex::String(row.kind);
    }
    return Vex::String();
}

Vex::String CategoryGroupName(std::string_view classList) {
    const char* best = nullptr;
    // Lower than the catch-all row's -1, so that row can still win.
    int32_t bestPriority = -10000;
    for (const CategoryGroupRow& row : CategoryGroupTable()) {
        // The strict comparison keeps the earlier row when priorities are equal.
        if (row.priority > bestPriority && MatchListExpression(row.classExpression, classList)) {
            best = row.groupName;
            bestPriority = row.priority;
        }
    }
    return Vex::String(best ? best : "");
}
