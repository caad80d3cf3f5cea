#pragma once
// The small language of category, region, era and keyword lists. A list is elements separated
// by ";", ended early by a "|"; elements compare whole and exactly. An expression is "|"
// alternatives, each a list of elements that must all hold; an element with a leading "-"
// holds when the rest is absent. An empty expression holds for every list.
#include <string_view>

#include "vex/base/string.h"

// Lower-cases A-Z and turns every run of separators (tab, line feed, carriage return, blank,
// double and single quote, "(", ")", "," and "|") into one ";". Separators before the first
// element are dropped; a trailing run gives a trailing ";".
Vex::String NormaliseListText(std::string_view text);

// The characters before the first ";" or "|".
std::string_view FirstListElement(std::string_view text);

// True when the list, up to its first "|", has an element equal to `element`, which itself
// ends at ";", "|" or the end of the text. A leading "-" negates the answer; an empty element
// gives false (true when negated).
bool ListContainsElement(std::string_view list, std::string_view element);

// True when some alternative of the expression has all its elements holding for the list.
bool MatchListExpression(std::string_view expression, std::string_view list);

// True when some "|" alternative has at least one non-empty ";" element and every non-empty
// element occurs in the text as a substring. False for an empty expression.
bool ContainsAllSubstrings(std::string_view expression, std::string_view text);

// Unless the text is empty or begins with ";" or "|", appends its first element to the list,
// after a ";" when the list is not empty.
void AppendFirstElement(std::string_view text, Vex::String& list);

// Appends to the target every element of the additions (up to their first "|") that the
// reference list does not contain.
void AppendMissingElements(Vex::String* target, std::string_view reference, std::string_view additions);
// The union: the target becomes a copy of the source, then gains every element of the
// additions it does not yet contain.
void AppendMissingElements(std::string_view source, Vex::String* target, std::string_view additions);

// The target becomes a copy of the source, then gains "#" followed by each element of the
// additions that it does not already hold in that form.
void AppendMissingTags(Vex::String& target, std::string_view source, std::string_view additions);
