/*
 * Serialises a compile context as nested, sized chunks, using two buffers. Library ids are settled
 * first, because the class and function lists are indexed by them. The class, function and unit
 * chunks then go to a side buffer, and the texts they name get string ids on the way. After that
 * the header, dependents and string table go to the output, with the side buffer appended. A step
 * that returns false abandons the whole library.
 */
#include "script/library/library_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/diag/compile_diagnostics.h"
#include "script/emit/code_units.h"
#include "script/library/string_table.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compiler_context.h"
#include "script/parse/syntax_node.h"
#include "script/symbols/symbol.h"
#include "script/symbols/symbol_table.h"

using namespace GSCompiler;

namespace {

constexpr uint32_t kVersionBits = 0x3F828F5C;   // 1.02f
constexpr uint32_t kLineTag = 0x6462676C;        // "lgbd"
constexpr int32_t kSideGrowth = 512;

void Put(CodeBuffer& b, uint32_t v) { b.WriteU32(v); }
void PutI(CodeBuffer& b, int32_t v) { b.WriteU32(static_cast<uint32_t>(v)); }

// Starts a chunk: its size word, patched by EndChunk, then its type.
int32_t BeginChunk(CodeBuffer& b, uint32_t type) {
    const int32_t start = b.Position();
    Put(b, 0);
    Put(b, type);
    return start;
}

// Patches the size word at start, then returns to the end so that later writes append. The size
// includes its own word and the type word: a chunk with just a zero count is 12 bytes.
void EndChunk(CodeBuffer& b, int32_t start) {
    const int32_t end = b.Position();
    if (!b.Seek(start)) return;
    Put(b, static_cast<uint32_t>(end - start));
    b.Seek(end);
}

// From position 34 and base 0 this adds two bytes. The Failed test ends the loop when the buffer
// can no longer grow.
void Pad(CodeBuffer& b, int64_t base, uint8_t fill) {
    while ((b.Position() - base) % 4 != 0 && !b.Failed()) b.WriteBytes(&fill, 1);
}

// The members of a class's table (or the global table), in the order the table yields them.
template <typename F>
void ForEachNode(const Utils::HashTable& table, F&& f) {
    for (int32_t i = 0; i < table.BucketCount(); ++i) {
        // The next link is read after f returns, so f must not unlink or release the node it is
        // given.
        for (Utils::IHashNode* n = table.BucketHead(i); n; n = n->next) f(static_cast<GSSymbol*>(n));
    }
}

bool IsOwnLevelZero(const GSSymbol* s, const GSClassSymbol* klass) {
    return s->owner == klass && !(s->flags & kSymbolLocalBit);
}

// Keeps the low 16 bits and extends their sign: 5 stays 5, while 40000 becomes -25536.
int32_t Widen16(int32_t v) { return static_cast<int16_t>(v); }

class LibraryWriter {
public:
    LibraryWriter(CompilerContext& context) : context_(context), symbols_(context.symbols) {}

    bool Write(CodeBuffer& out, const char* sourcePath);

private:
    int32_t ClassIdOfName(const char* name) {
        if (!name) return -1;
        GSSymbol* s = symbols_.LookupGlobal(name);
        return s && s->kind == kSymbolClass ? s->libraryId : -1;
    }
    // The owner's functionBase plus the function's own index: base 3 and index 2 give slot 5.
    // Without an owning class it is -1.
    int32_t FunctionSlot(const GSFunctionSymbol* f) const {
        const auto* owner = f->owner && f->owner->kind == kSymbolClass ? static_cast<const GSClassSymbol*>(f->owner) : nullptr;
        return owner ? Widen16(owner->functionBase + f->index) : -1;
    }
    void GiveIdsUsedByUnits();
    void CollectClasses(std::vector<GSClassSymbol*>& classes);
    void WriteDependents(CodeBuffer& b);
    void WriteStringTable(CodeBuffer& b);
    void WriteClassList(CodeBuffer& b, const std::vector<GSClassSymbol*>& classes);
    void WriteFunctionList(CodeBuffer& b, const std::vector<GSClassSymbol*>& classes);
    bool WriteClassUnits(CodeBuffer& b);
    bool WriteClassUnit(CodeBuffer& b, GSCClass& unit);
    bool WriteFunction(CodeBuffer& b, GSCFunction& unit);
    void WriteInitialiser(CodeBuffer& b, GSCClass& unit);
    void WriteMemberVariables(CodeBuffer& b, GSClassSymbol* klass);
    bool WriteVirtualTable(CodeBuffer& b, GSClassSymbol* klass);
    void WriteObjectLayout(CodeBuffer& b, GSCClass& unit);

    CompilerContext& context_;
    GSSymbolTable& symbols_;
};

// One virtual table slot. The offset is the functionOffset that the class being written records
// for the declaring class, or 0 for its own functions.
struct VirtualEntry {
    GSFunctionSymbol* function;
    int32_t offset;
};

// The return type text of a full signature: from "$" up to "@".
std::string ReturnTypeText(const char* signature) {
    const std::string s(signature ? signature : "");
    const size_t at = s.find('@');
    return at == std::string::npos ? s : s.substr(0, at);
}

// Builds root's virtual table in list: the direct ancestors' functions first, by recursion, then
// klass's own. A function with the same name as an earlier entry takes over that entry and still
// gets a slot of its own. With Base {F, G} and Kid {F, H} the result is Kid F, Base G, Kid F, Kid
// H. False means that a return type differs or the derivation is too deep.
bool CheckVirtualOverrides(GSClassSymbol* root, GSClassSymbol* klass, std::vector<VirtualEntry>& list,
                           CompilerArena* arena, int32_t depth) {
    // Bounds the recursion, which a circular derivation would otherwise never leave. This failure
    // logs nothing.
    if (depth > GSClassSymbol::kMaxDerivationDepth) return false;
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        const GSAncestorRecord& r = *n->data;
        if ((r.flags & kAncestorDirect) && r.ancestor &&
            !CheckVirtualOverrides(root, r.ancestor, list, arena, depth + 1)) {
            return false;
        }
    }
    int32_t offset = 0;
    if (klass != root) {
        GSAncestorRecord record;
        // The offset is looked up from root, not from the class one level below, because the table
        // being built is root's.
        if (GSClassSymbol::FindAncestor(root, klass->name, record)) offset = record.functionOffset;
    }
    // The table yields members in bucket order, but slots follow the index, so the functions are
    // sorted by index before they enter the list.
    std::vector<VirtualEntry> own;
    ForEachNode(klass->members, [&](GSSymbol* s) {
        if (s->kind != kSymbolFunction || !IsOwnLevelZero(s, klass)) return;
        auto at = own.begin();
        while (at != own.end() && at->function->index < s->index) ++at;
        own.insert(at, VirtualEntry{static_cast<GSFunctionSymbol*>(s), offset});
    });
    for (const VirtualEntry& e : own) {
        for (VirtualEntry& x : list) {
            if (std::strcmp(x.function->name, e.function->name) != 0) continue;
            if (ReturnTypeText(x.function->signature) != ReturnTypeText(e.function->signature)) {
                // A null arena asks for a silent check. GiveIdsUsedByUnits uses that, so the
                // message is left to WriteVirtualTable, which repeats the check.
                if (!arena) return false;
                LogCompileMessage(arena, "Wrong return type on function: ");
                LogCompileMessage(arena, "%s", e.function->signature ? e.function->signature : "");
                LogCompileMessage(arena, "\n");
                return false;
            }
            // The loop goes on after a match: when several ancestors declare the name, each of
            // their slots must lead to the override.
            x = e;
        }
        list.push_back(e);
    }
    return true;
}

void LibraryWriter::GiveIdsUsedByUnits() {
    // Every class and function the class units name must have its id before the id lists
    // (chunks 4 and 5) are written: ancestors, inherited virtual functions and the classes of
    // members and return types may not have been looked up by the code.
    for (auto* u = context_.classUnits.Begin(); u; u = context_.classUnits.Next(u)) {
        GSClassSymbol* klass = static_cast<GSCClass*>(u)->symbol;
        symbols_.AssignIds(klass);
        for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
            if (n->data->ancestor) symbols_.AssignIds(n->data->ancestor);
        }
        std::vector<VirtualEntry> list;
        if (CheckVirtualOverrides(klass, klass, list, nullptr, 0)) {
            for (const VirtualEntry& e : list) symbols_.AssignIds(e.function);
        }
        ForEachNode(klass->members, [&](GSSymbol* s) {
            if (!IsOwnLevelZero(s, klass)) return;
            // The returned ids are dropped; the calls are made so that the lookup happens before
            // the lists are sized.
            if (s->kind == kSymbolVariable) ClassIdOfName(static_cast<GSVariableSymbol*>(s)->className);
            if (s->kind == kSymbolFunction) ClassIdOfName(static_cast<GSFunctionSymbol*>(s)->returnClassName);
        });
    }
}

// Makes a table in which position equals class id, with null where no global class has that id.
// NextClassId fixes its size, so an id handed out later would have no place in it.
void LibraryWriter::CollectClasses(std::vector<GSClassSymbol*>& classes) {
    classes.assign(static_cast<size_t>(symbols_.NextClassId()), nullptr);
    ForEachNode(symbols_.Globals(), [&](GSSymbol* s) {
        if (s->kind == kSymbolClass && s->libraryId >= 0 && s->libraryId < static_cast<int32_t>(classes.size())) {
            classes[static_cast<size_t>(s->libraryId)] = static_cast<GSClassSymbol*>(s);
        }
    });
}

// Files are placed by index, because WriteClassList refers to them by that number. An index
// without a symbol still gets its two words, both 0, which keeps later positions right.
void LibraryWriter::WriteDependents(CodeBuffer& b) {
    const int32_t start = BeginChunk(b, 2);
    const int32_t n = context_.nextDependent;
    std::vector<GSDependentSymbol*> files(static_cast<size_t>(n > 0 ? n : 0), nullptr);
    ForEachNode(symbols_.Globals(), [&](GSSymbol* s) {
        if (s->kind == kSymbolDependent && s->index >= 0 && s->index < n) {
            files[static_cast<size_t>(s->index)] = static_cast<GSDependentSymbol*>(s);
        }
    });
    Put(b, static_cast<uint32_t>(files.size()));
    for (GSDependentSymbol* d : files) {
        Put(b, d ? d->sourceCrc : 0);
        Put(b, d ? d->nameCrc : 0);
    }
    EndChunk(b, start);
}

// Writes the count, one offset for each id, then the texts with their closing zeros. If "Pump" has
// id 0 and "::Pump()" has id 1 but the earlier bucket, the texts start at 9 and 0, so the offsets
// read 9, 0.
void LibraryWriter::WriteStringTable(CodeBuffer& b) {
    const int32_t start = BeginChunk(b, 3);
    const int32_t n = context_.stringCount;
    Put(b, static_cast<uint32_t>(n));
    if (n > 0) {
        // Offsets by id; the texts themselves in the map's bucket order.
        std::vector<uint32_t> offsets(static_cast<size_t>(n), 0);
        std::vector<const char*> order;
        uint32_t at = 0;
        Utils::StringHashMap::Iterator it = context_.strings.Begin();
        for (bool more = !it.IsEnd(); more; more = it.Next()) {
            const Utils::StringHashMap::Entry* e = it.Get();
            if (!e) break;
            if (e->value >= 0 && e->value < n) offsets[static_cast<size_t>(e->value)] = at;
            order.push_back(e->key);
            at += static_cast<uint32_t>(std::strlen(e->key) + 1);
        }
        for (uint32_t o : offsets) Put(b, o);
        for (const char* text : order) b.WriteBytes(text, static_cast<int32_t>(std::strlen(text) + 1));
    }
    // Counted from the start of the output, not of the chunk, because the path before it can have
    // any length. The output is a multiple of 4 long again afterwards.
    Pad(b, 0, 0);
    EndChunk(b, start);
}

void LibraryWriter::WriteClassList(CodeBuffer& b, const std::vector<GSClassSymbol*>& classes) {
    const int32_t start = BeginChunk(b, 4);
    Put(b, static_cast<uint32_t>(classes.size()));
    for (GSClassSymbol* c : classes) {
        if (!c || !c->definingFile) continue;
        Put(b, static_cast<uint32_t>(c->definingFile->index));
        Put(b, GetStringId(context_, c->name));
    }
    EndChunk(b, start);
}

// Functions are placed by id, so that an entry's position is the id the virtual tables use. An id
// that no collected class claims still takes three words, with -1 for owner and slot.
void LibraryWriter::WriteFunctionList(CodeBuffer& b, const std::vector<GSClassSymbol*>& classes) {
    std::vector<GSFunctionSymbol*> functions(static_cast<size_t>(symbols_.NextFunctionId()), nullptr);
    for (GSClassSymbol* c : classes) {
        if (!c) continue;
        ForEachNode(c->members, [&](GSSymbol* s) {
            if (s->kind == kSymbolFunction && s->libraryId >= 0 && s->libraryId < static_cast<int32_t>(functions.size())) {
                functions[static_cast<size_t>(s->libraryId)] = static_cast<GSFunctionSymbol*>(s);
            }
        });
    }
    const int32_t start = BeginChunk(b, 5);
    Put(b, static_cast<uint32_t>(functions.size()));
    for (GSFunctionSymbol* f : functions) {
        const GSSymbol* owner = f ? f->owner : nullptr;
        PutI(b, owner ? owner->libraryId : -1);
        Put(b, GetStringId(context_, f ? f->signature : ""));
        PutI(b, f ? FunctionSlot(f) : -1);
    }
    EndChunk(b, start);
}

bool LibraryWriter::WriteFunction(CodeBuffer& b, GSCFunction& unit) {
    GSFunctionSymbol* f = unit.symbol;
    const int32_t start = BeginChunk(b, 9);
    Put(b, GetStringId(context_, f->signature));
    Put(b, static_cast<uint32_t>(f->type));
    PutI(b, ClassIdOfName(f->returnClassName));
    Put(b, f->flags & 0x3B);
    PutI(b, FunctionSlot(f));
    // Operands must balance by the end of the function. The chunk is left with size 0 here, which
    // works only because Write drops the side buffer on false.
    if (unit.depth != 0) return false;
    // The frame words build on this sum. With localCounter 2, highestTemp 3 and maxDepth 5, t is 5
    // and the words derived from it are 9, 6 and 14.
    const int32_t t = f->localCounter + f->highestTemp;
    Put(b, static_cast<uint32_t>(t + 4));
    PutI(b, 1 - f->slotCounter);
    Put(b, static_cast<uint32_t>(t + 1));
    Put(b, static_cast<uint32_t>(unit.maxDepth + t + 4));
    Put(b, static_cast<uint32_t>(f->slotCounter));
    Put(b, static_cast<uint32_t>(f->localCounter));
    Put(b, static_cast<uint32_t>(f->highestTemp));
    Put(b, static_cast<uint32_t>(unit.referenceSlotCount));
    b.WriteBytes(unit.referenceSlots.Data(), unit.referenceSlots.Length());
    Put(b, static_cast<uint32_t>(unit.code.Length()));
    b.WriteBytes(unit.code.Data(), unit.code.Length());
    // The code length above is the unpadded one, so a reader must skip up to three 0xFF bytes to
    // reach the line tag.
    Pad(b, 0, 0xFF);
    Put(b, kLineTag);
    Put(b, static_cast<uint32_t>(unit.lines.Size()));
    for (int32_t i = 0; i < unit.lines.Size(); ++i) {
        Put(b, unit.lines[i].codeOffset);
        Put(b, unit.lines[i].sourceLine);
    }
    Pad(b, 0, 0);
    EndChunk(b, start);
    return true;
}

// Writes the class's initialiser as one more function chunk, in WriteFunction's word order but
// without a line table. Here h takes the place of t, with no locals.
void LibraryWriter::WriteInitialiser(CodeBuffer& b, GSCClass& unit) {
    std::string name = "::";
    name += unit.symbol->name;
    name += "()";
    // The string table keeps the pointer, not a copy, and the local string is gone before the
    // texts are written, so the name moves to the arena.
    const char* kept = context_.mainArena.texts.StrDup(name.c_str());
    const int32_t h = unit.highestTemp;
    const int32_t start = BeginChunk(b, 9);
    Put(b, GetStringId(context_, kept ? kept : ""));
    Put(b, 0);
    PutI(b, -1);
    Put(b, 0x20);
    PutI(b, -1);
    Put(b, static_cast<uint32_t>(h + 4));
    Put(b, 0);
    Put(b, static_cast<uint32_t>(h + 1));
    Put(b, static_cast<uint32_t>(unit.initialiser.maxDepth + h + 4));
    Put(b, 1);
    Put(b, 0);
    Put(b, static_cast<uint32_t>(h));
    Put(b, 0);
    Put(b, static_cast<uint32_t>(unit.initialiser.code.Length()));
    b.WriteBytes(unit.initialiser.code.Data(), unit.initialiser.code.Length());
    Pad(b, 0, 0xFF);
    EndChunk(b, start);
    if (!kept) b.Reserve(-1);   // no memory for the name: the library must not be written
}

// Variables go out in table order, so each entry carries its own position, variableBase plus
// index. Defines are dropped before the count is written.
void LibraryWriter::WriteMemberVariables(CodeBuffer& b, GSClassSymbol* klass) {
    std::vector<GSVariableSymbol*> own;
    ForEachNode(klass->members, [&](GSSymbol* s) {
        if (s->kind == kSymbolVariable && IsOwnLevelZero(s, klass) && !(s->flags & kFlagDefine)) {
            own.push_back(static_cast<GSVariableSymbol*>(s));
        }
    });
    const int32_t start = BeginChunk(b, 10);
    Put(b, static_cast<uint32_t>(own.size()));
    for (GSVariableSymbol* v : own) {
        Put(b, GetStringId(context_, v->name));
        Put(b, static_cast<uint32_t>(v->type));
        PutI(b, ClassIdOfName(v->className));
        Put(b, v->flags & 0x1);
        PutI(b, Widen16(klass->variableBase + v->index));
    }
    EndChunk(b, start);
}

bool LibraryWriter::WriteVirtualTable(CodeBuffer& b, GSClassSymbol* klass) {
    std::vector<VirtualEntry> list;
    if (!CheckVirtualOverrides(klass, klass, list, &context_.mainArena, 0)) return false;
    // The number of entries is already known, so the size is computed instead of patched: three
    // words plus two for each entry, 20 bytes for one function.
    Put(b, static_cast<uint32_t>(12 + 8 * list.size()));
    Put(b, 11);
    Put(b, static_cast<uint32_t>(list.size()));
    for (const VirtualEntry& e : list) {
        PutI(b, e.function->libraryId);
        PutI(b, e.offset);
    }
    return true;
}

void LibraryWriter::WriteObjectLayout(CodeBuffer& b, GSCClass& unit) {
    GSClassSymbol* klass = unit.symbol;
    const int32_t start = BeginChunk(b, 12);
    Put(b, static_cast<uint32_t>(klass->variableBase + klass->ownVariables + 3));
    // Counts triples: two for each ancestor and one for the class itself. An ancestor with
    // variableOffset 4 and functionOffset 6 gives (0, 4, -4) and (1, 5, 6); the class's own (1, 1,
    // 0) comes last.
    Put(b, static_cast<uint32_t>(2 * klass->ancestors.Count() + 1));
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        const int32_t v = n->data->variableOffset;
        const int32_t f = n->data->functionOffset;
        PutI(b, 0), PutI(b, v), PutI(b, -v);
        PutI(b, 1), PutI(b, v + 1), PutI(b, f);
    }
    PutI(b, 1), PutI(b, 1), PutI(b, 0);
    Put(b, static_cast<uint32_t>(unit.referenceSlotCount));
    b.WriteBytes(unit.referenceSlots.Data(), unit.referenceSlots.Length());
    EndChunk(b, start);
}

bool LibraryWriter::WriteClassUnit(CodeBuffer& b, GSCClass& unit) {
    GSClassSymbol* klass = unit.symbol;
    const int32_t start = BeginChunk(b, 7);
    Put(b, GetStringId(context_, klass->name));
    Put(b, klass->flags & 0x4C);
    Put(b, static_cast<uint32_t>(klass->ancestors.Count()));
    for (auto* n = klass->ancestors.First(); n; n = klass->ancestors.Next(n)) {
        PutI(b, n->data->ancestor ? n->data->ancestor->libraryId : -1);
        PutI(b, n->data->variableOffset);
        Put(b, n->data->flags & kAncestorDirect);
    }
    const int32_t functions = BeginChunk(b, 8);
    // One more than the methods, for the initialiser chunk that follows them even when its code is
    // empty.
    Put(b, static_cast<uint32_t>(unit.functions.Count() + 1));
    for (auto* u = unit.functions.Begin(); u; u = unit.functions.Next(u)) {
        if (!WriteFunction(b, *static_cast<GSCFunction*>(u))) return false;
    }
    WriteInitialiser(b, unit);
    EndChunk(b, functions);
    WriteMemberVariables(b, klass);
    if (!WriteVirtualTable(b, klass)) return false;
    WriteObjectLayout(b, unit);
    EndChunk(b, start);
    return true;
}

bool LibraryWriter::WriteClassUnits(CodeBuffer& b) {
    const int32_t start = BeginChunk(b, 6);
    Put(b, static_cast<uint32_t>(context_.classUnits.Count()));
    for (auto* u = context_.classUnits.Begin(); u; u = context_.classUnits.Next(u)) {
        if (!WriteClassUnit(b, *static_cast<GSCClass*>(u))) return false;
    }
    EndChunk(b, start);
    return true;
}

// The order of the calls matters: ids, the class table sized from them, the side buffer, then the
// output. An early false leaves out untouched; a late one may leave part of a library in it.
bool LibraryWriter::Write(CodeBuffer& out, const char* sourcePath) {
    GiveIdsUsedByUnits();
    std::vector<GSClassSymbol*> classes;
    CollectClasses(classes);

    // Chunks 4 to 6 first, so that every string has its id before the string table.
    CodeBuffer side;
    side.Reset(kSideGrowth);
    WriteClassList(side, classes);
    WriteFunctionList(side, classes);
    if (!WriteClassUnits(side) || side.Failed()) return false;

    const char* path = sourcePath ? sourcePath : "";
    const size_t pathSize = std::strlen(path) + 1;
    if (pathSize > 0x7FFFFFFF) return false;
    out.Reset(1024);
    Put(out, 0);
    Put(out, kLibraryMagic);
    Put(out, kVersionBits);
    Put(out, context_.mainArena.sourceCrc);
    Put(out, context_.mainArena.nameCrc);
    Put(out, static_cast<uint32_t>(pathSize));
    out.WriteBytes(path, static_cast<int32_t>(pathSize));
    WriteDependents(out);
    WriteStringTable(out);
    // The string table ended on a multiple of 4, so padding counted from the start of the side
    // buffer still holds here.
    out.WriteBytes(side.Data(), side.Length());
    const int32_t end = out.Position();
    if (out.Seek(0)) Put(out, static_cast<uint32_t>(end));
    out.Seek(end);
    // Checked last, because a text that could not be entered only sets a flag and lets writing go
    // on.
    return !out.Failed() && !context_.stringsFailed;
}

} // namespace

bool WriteScriptLibrary(CompilerContext& context, CodeBuffer& out, const char* sourcePath) {
    LibraryWriter writer(context);
    return writer.Write(out, sourcePath);
}
