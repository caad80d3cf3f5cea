/*
 * Turns type codes, nodes, specifier bits and operator codes into text, and reads a type text back
 * into its code. Writing and reading share kTypeTexts, which is indexed by type code, so its order
 * must follow the codes in the header. Fixed texts are returned straight from the tables, while
 * composed ones are built in the two buffers below.
 */
#include "script/types/type_names.h"

#include <cstring>
#include <string>

#include "script/memory/scratch_name.h"
#include "script/parse/syntax_node.h"

namespace {

constexpr const char* kTypeTexts[] = {"void",   "bool",   "int",     "float",   "string",   "object", "void[]",
                                      "bool[]", "int[]",  "float[]", "string[]", "object[]", "",      "null"};

// Class names come from the arena's texts, which the scratch buffer bounds; a longer one is
// written without its "[]" rather than past the buffer.
char gNodeTypeText[ScratchName::kSize + 2];
// All eight texts together take 58 characters and the terminator.
char gSpecifierText[128];

} // namespace

const char* GetTypeName(int32_t type) {
    if (type < 0 || type > kTypeNull) return "illegal type";
    return kTypeTexts[type];
}

const char* GetNodeTypeName(const SyntaxNode* node) {
    if (!node) return "illegal type";
    if (!node->className) return GetTypeName(node->type);
    if (node->type != kTypeObjectArray) return node->className;
    const size_t length = std::strlen(node->className);
    // The 3 is for the two brackets and the terminator, which the second memcpy copies along with
    // them.
    if (length + 3 > sizeof gNodeTypeText) return node->className;
    std::memcpy(gNodeTypeText, node->className, length);
    std::memcpy(gNodeTypeText + length, "[]", 3);
    return gNodeTypeText;
}

int32_t ParseTypeName() {
    ScratchName& scratch = Scratch();
    const char* text = scratch.c_str();
    // Stops before code 12, which is no type a text can name.
    for (int32_t code = kTypeVoid; code <= kTypeObjectArray; ++code) {
        if (std::strcmp(text, kTypeTexts[code]) == 0) return code;
    }
    if (std::strcmp(text, "null") == 0) return kTypeNull;
    if (std::strstr(text, "[]")) {
        const size_t length = scratch.Length();
        // A copy is needed because text points into the very buffer that Set writes.
        std::string name(text, length >= 2 ? length - 2 : 0);
        scratch.Set(name.c_str());
        return kTypeObjectArray;
    }
    return kTypeObject;
}

const char* FormatSpecifiers(uint32_t bits) {
    static constexpr const char* kTexts[] = {"public ", "native ", "static ",      "final ",
                                             "thread ", "constructor ", "game ", "define "};
    // strcat appends to what is there, so the last call's text must go first; with no known bit
    // set the result stays empty.
    gSpecifierText[0] = '\0';
    for (int i = 0; i < 8; ++i) {
        if (bits & (1u << i)) std::strcat(gSpecifierText, kTexts[i]);
    }
    return gSpecifierText;
}

const char* GetOperatorName(int32_t op) {
    static constexpr const char* kTexts[] = {"--", "++", ".",  "+",  "-",  "!",  "~",  "--",  "++",
                                             "[,]", "[]", "()", "*",  "/",  "%",  "+",  "-",   "<<",
                                             ">>", "<",  ">",  "<=", ">=", "==", "!=", "&",   "^",
                                             "|",  "and", "or", "=",  "size", "isclass", "copy", "new"};
    // The bound comes from the table itself, so it follows when a text is added at the end.
    if (op < 0 || op >= static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0])) return "";
    return kTexts[op];
}
