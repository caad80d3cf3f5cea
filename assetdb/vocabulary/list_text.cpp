/*
 * Normalises, matches and extends text lists whose elements are split by ";" and whose
 * alternatives are split by "|". Most functions cut an element at its first ";" or "|", so a
 * caller can pass all the remaining text and only its first element counts. Matching is byte for
 * byte, so letter case matters unless both sides were normalised. The append functions use the
 * membership test to decide what to add.
 */
#include "assetdb/vocabulary/list_text.h"

#include "vex/base/ascii.h"

namespace {

bool IsNormaliseSeparator(char c) {
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '\'':
    case '(': case ')': case ',': case '|':
        return true;
    default:
        return false;
    }
}

// The length of the element at the start of the text: up to ";", "|" or the end.
size_t ElementLength(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && text[n] != ';' && text[n] != '|') ++n;
    return n;
}

// Calls visit(element) for every element of the text up to its first "|", empty ones included.
template <typename Visit>
void ForEachElement(std::string_view text, Visit visit) {
    // A trailing ";" yields one more empty element: "a;" visits "a" and "", and an empty text
    // visits "" once.
    size_t pos = 0;
    for (;;) {
        const size_t n = ElementLength(text.substr(pos));
        visit(text.substr(pos, n));
        pos += n;
        if (pos >= text.size() || text[pos] == '|') return;
        ++pos;  // the ";"
    }
}

} // namespace

// A run of separators becomes one ";", leading ones vanish and trailing ones leave a final ";": "
// Big, Red " gives "big;red;". A ";" in the input is copied as an ordinary character, so "a; b"
// gives "a;;b". A "|" becomes ";", which merges alternatives.
Vex::String NormaliseListText(std::string_view text) {
    Vex::String out;
    out.reserve(text.size());
    bool inSeparators = false;
    for (char c : text) {
        if (IsNormaliseSeparator(c)) {
            inSeparators = true;
            continue;
        }
        if (inSeparators && !out.empty()) out.push_back(';');
        inSeparators = false;
        out.push_back(Vex::AsciiToLower(c));
    }
    if (inSeparators && !out.empty()) out.push_back(';');
    return out;
}

std::string_view FirstListElement(std::string_view text) { return text.substr(0, ElementLength(text)); }

// A leading "-" inverts the answer: "-a" is false for "a;b" and true for "b". An empty element
// counts as not found, so "" gives false and "-" gives true. The list is searched only up to its
// first "|".
bool ListContainsElement(std::string_view list, std::string_view element) {
    bool negate = false;
    if (!element.empty() && element[0] == '-') {
        negate = true;
        element.remove_prefix(1);
    }
    element = FirstListElement(element);
    if (element.empty()) return negate;

    size_t pos = 0;
    while (pos < list.size() && list[pos] != '|') {
        const size_t n = ElementLength(list.substr(pos));
        if (list.substr(pos, n) == element) return !negate;
        pos += n;
        if (pos < list.size() && list[pos] == ';') ++pos;
    }
    return negate;
}

// One alternative must hold with all its elements: "a;-b|c" fails for "a;b" but matches "c". An
// alternative without elements holds, so "" and "a|" match every list.
bool MatchListExpression(std::string_view expression, std::string_view list) {
    size_t pos = 0;
    for (;;) {
        bool holds = true;
        while (pos < expression.size() && expression[pos] != '|') {
            if (expression[pos] == ';') {
                ++pos;
                continue;
            }
            const std::string_view rest = expression.substr(pos);
            if (!ListContainsElement(list, rest)) {
                holds = false;
                break;
            }
            pos += ElementLength(rest);
        }
        if (holds) return true;
        // Move on to the next alternative, if there is one.
        while (pos < expression.size() && expression[pos] != '|') ++pos;
        if (pos >= expression.size()) return false;
        ++pos;
    }
}

// Looks for plain substrings, so "-" has no special meaning here, and unlike in
// MatchListExpression an alternative without elements never matches.
bool ContainsAllSubstrings(std::string_view expression, std::string_view text) {
    size_t pos = 0;
    while (pos < expression.size()) {
        size_t end = expression.find('|', pos);
        if (end == std::string_view::npos) end = expression.size();
        const std::string_view alternative = expression.substr(pos, end - pos);
        bool any = false;
        bool all = true;
        size_t start = 0;
        while (start <= alternative.size()) {
            size_t stop = alternative.find(';', start);
            if (stop == std::string_view::npos) stop = alternative.size();
            const std::string_view element = alternative.substr(start, stop - start);
            if (!element.empty()) {
                any = true;
                if (text.find(element) == std::string_view::npos) {
                    all = false;
                    break;
                }
            }
            start = stop + 1;
        }
        if (any && all) return true;
        pos = end + 1;
    }
    return false;
}

void AppendFirstElement(std::string_view text, Vex::String& list) {
    if (text.empty() || text[0] == ';' || text[0] == '|') return;
    if (!list.empty()) list.push_back(';');
    list.append(FirstListElement(text));
}

// Tests against the reference, not the growing target, so additions "a;a" with an empty reference
// append "a" twice.
void AppendMissingElements(Vex::String* target, std::string_view reference, std::string_view additions) {
    ForEachElement(additions, [&](std::string_view element) {
        if (!ListContainsElement(reference, element)) AppendFirstElement(element, *target);
    });
}

// Tests against the target as it grows, so source "a" with additions "b;b;a" gives "a;b". The
// additions must not point into the target, which is overwritten first.
void AppendMissingElements(std::string_view source, Vex::String* target, std::string_view additions) {
    target->assign(source);
    ForEachElement(additions, [&](std::string_view element) {
        if (!ListContainsElement(*target, element)) AppendFirstElement(element, *target);
    });
}

void AppendMissingTags(Vex::String& target, std::string_view source, std::string_view additions) {
    target.assign(source);
    ForEachElement(additions, [&](std::string_view element) {
        // Without this, an empty element would add a bare "#".
        if (element.empty()) return;
        Vex::String tag("#");
        tag.append(element);
        if (!ListContainsElement(target, tag)) AppendFirstElement(tag, target);
    });
}
