/*
 * Looks a text up and, on its first request, enters it with the current count as its id.
 */
#include "script/library/string_table.h"

#include "script/memory/compiler_context.h"

uint32_t GetStringId(CompilerContext& context, const char* text) {
    if (!text) text = "";
    Utils::StringHashMap::Iterator found;
    if (context.strings.Find(text, found) && found.Get()) return static_cast<uint32_t>(found.Get()->value);
    const int32_t id = context.stringCount;
    // The count moves only on success.
    if (context.strings.Insert(text, id)) ++context.stringCount;
    else context.stringsFailed = true;
    return static_cast<uint32_t>(id);
}
