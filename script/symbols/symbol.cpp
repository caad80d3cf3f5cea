/*
 * Gives symbols their hash value and their order within a hash chain, prints them for the compile
 * log, and unlinks them from a hash. Lookups depend on the hashing and ordering working together:
 * the name picks the bucket, and the comparison then settles name and scope level. Dumping starts
 * at any symbol, and a class passes the call on to its members through the virtual Dump.
 */
#include "script/symbols/symbol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/memory/compile_log.h"
#include "vex/base/ascii.h"
#include "script/types/type_names.h"

namespace GSCompiler {

namespace {

// A line of the dump; names are bounded by the scratch buffer, so the line is measured first
// and never cut.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first vsnprintf uses up its argument list, so the second pass needs the copy made
// beforehand. The buffer has one byte more for the NUL, which the result leaves out. An empty or
// failed format gives an empty string.
std::string Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        out.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

} // namespace

uint32_t GSSymbol::Hash() const {
    uint32_t h = 0;
    // Each byte is taken as signed, so the result does not depend on whether char is signed on the
    // platform. "ab" gives 97 * 3 + 98 = 389; overflow wraps harmlessly in unsigned arithmetic.
    for (const char* p = name; *p; ++p) h = h * 3u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

int32_t GSSymbol::Compare(const Utils::IHashNode& otherNode) const {
    const auto& other = static_cast<const GSSymbol&>(otherNode);
    int c;
    if (kind == kSymbolDependent && other.kind == kSymbolDependent) {
        c = Vex::_stricmp(name, other.name);
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        c = std::strcmp(name, other.name);   // compares as unsigned bytes
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // A level of -1 on either side matches any level, so such a probe stops at the first symbol of
    // that name.
    if (scopeLevel == kAnyLevel || other.scopeLevel == kAnyLevel) return 0;
    // The result is reversed on purpose: level 1 against level 2 gives 1, which places the outer
    // declaration after the inner one.
    if (scopeLevel < other.scopeLevel) return 1;
    if (scopeLevel > other.scopeLevel) return -1;
    return 0;
}

void GSSymbol::Dump(CompileLog& /*log*/) const {}

void GSDependentSymbol::Dump(CompileLog& log) const {
    log.AddLine(Line("\nDependent \"%s\", crc 0x%X, filename crc 0x%X\n", name, sourceCrc, nameCrc).c_str());
}

namespace {

// "index:level:type<class> name specifiers", the class part only when there is one.
void DumpTyped(CompileLog& log, const GSSymbol& s, const char* className) {
    // The type and specifier texts come from shared buffers: take copies before formatting.
    const std::string typeName = GetTypeName(s.type);
    const std::string specifiers = FormatSpecifiers(s.flags);
    if (className) {
        log.AddLine(Line("%d:%d:%s<%s> %s %s", s.index, s.scopeLevel, typeName.c_str(), className, s.name,
                                specifiers.c_str())
                        .c_str());
    } else {
        log.AddLine(
            Line("%d:%d:%s %s %s", s.index, s.scopeLevel, typeName.c_str(), s.name, specifiers.c_str()).c_str());
    }
}

} // namespace

void GSVariableSymbol::Dump(CompileLog& log) const { DumpTyped(log, *this, className); }

void GSFunctionSymbol::Dump(CompileLog& log) const { DumpTyped(log, *this, returnClassName); }

void GSClassSymbol::Dump(CompileLog& log) const {
    const std::string rule(40, '=');
    log.AddLine(rule.c_str());
    // FormatSpecifiers is called once here and its text is used at once, so no copy is needed.
    std::string head = Line("%d:%s %s (%s)::", scopeLevel, name, FormatSpecifiers(flags),
                            definingFile ? definingFile->name : "");
    for (const auto* n = ancestors.First(); n; n = ancestors.Next(n)) {
        // Indirect ancestors are listed too, each with its variable offset, as in "2:B,4:A,".
        head += Line("%d:%s,", n->data->variableOffset, n->data->ancestor->name);
    }
    log.AddLine(head.c_str());
    log.AddLine(rule.c_str());
    // Members appear in bucket and chain order, not in the order of declaration. A nested class
    // prints its own block here.
    for (int32_t b = 0; b < members.BucketCount(); ++b) {
        for (const Utils::IHashNode* n = members.BucketHead(b); n; n = n->next) {
            static_cast<const GSSymbol*>(n)->Dump(log);
        }
    }
}

bool UnlinkFromHash(Utils::HashTable& table, const GSSymbol& node) {
    Utils::HashTable::Iterator it;
    // Find returns the first symbol that compares equal, which could be another object of the same
    // name and level. The identity check keeps that one from being unlinked instead.
    if (!table.Find(node, it) || it.Node() != &node) return false;
    *it.link = node.next;
    // Cleared only after its value has closed the gap in the chain. The scope link is not touched,
    // so the node may still be in its level's chain.
    const_cast<GSSymbol&>(node).next = nullptr;
    return true;
}

} // namespace GSCompiler
