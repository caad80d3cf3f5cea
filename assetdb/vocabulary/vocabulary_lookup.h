#pragma once
// Look-ups in the vocabulary tables. Each takes the first row that matches.
#include <string_view>

#include "vex/base/string.h"

// The text has at least two characters and its first two are a region's code.
bool IsRegionCode(std::string_view text);

// The two-letter code of the first region whose name equals the name ignoring case; empty
// when none does.
Vex::String RegionCodeForName(std::string_view name);

// The class of the first legacy row whose code equals the code ignoring case and whose kind
// is empty or equals the kind ignoring case (any row when the kind is empty); empty when none.
Vex::String LookupCategoryClass(std::string_view kind, std::string_view legacyCode);

// Both lower-cased: the class of the first kind row naming the kind whose type expression is
// empty or holds for the type list; empty when none.
Vex::String GetKindCategoryClass(std::string_view kind, std::string_view type);

// The kind of the first kind row whose class, read as an expression, holds for the class list;
// empty when none.
Vex::String KindForCategoryClass(std::string_view classList);

// The group of highest priority among the group rows whose class expression holds for the
// list, the first among equals; "misc" when no other row accepts it.
Vex::String CategoryGroupName(std::string_view classList);
