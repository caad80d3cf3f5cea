#pragma once
// Tests only: a one-line picture of a chunk tree, so expected trees can be written as text.
// A container is {name=value;...}; values are e (empty), i:1,2 (integers), f:1.5 (floats),
// t:"..." (text; backslash, CR, LF and bytes outside ASCII as escapes), k:<kuid:1:2>, and raw:N or
// kindK:N (byte count) for the others.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/soup/acs_chunk_ref.h"
#include "core/kuid/kuid.h"

inline std::string DumpSoup(ACSChunk* chunk) {
    if (!chunk) return "null";
    const ChunkKind kind = chunk->GetKind();
    const uint8_t* p = chunk->GetData();
    const int32_t size = chunk->GetSize();
    char number[64];
    std::string out;
    switch (kind) {
    case kChunkEmpty:
        return "e";
    case kChunkContainer:
        out = "{";
        for (uint32_t i = 0; i < chunk->GetChildCount(); ++i) {
            const Vex::PString name = chunk->GetChildName(i);
            if (i > 0) out += ";";
            out += name.c_str();
            out += "=";
            out += DumpSoup(chunk->GetChild(name).Get());
        }
        return out + "}";
    case kChunkInts:
    case kChunkFloats:
        out = kind == kChunkInts ? "i:" : "f:";
        for (int32_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t bits = LoadLE32(p + i);
            if (i > 0) out += ",";
            if (kind == kChunkInts) {
                std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(bits));
            } else {
                float f;
                std::memcpy(&f, &bits, 4);
                std::snprintf(number, sizeof number, "%g", static_cast<double>(f));
            }
            out += number;
        }
        return out;
    case kChunkText:
        out = "t:\"";
        for (int32_t i = 0; i < size && p[i] != 0; ++i) {
            if (p[i] == '\\') {
                out += "\\\\";
            } else if (p[i] == '\r') {
                out += "\\r";
            } else if (p[i] == '\n') {
                out += "\\n";
            } else if (p[i] < 0x20 || p[i] >= 0x80) {
                std::snprintf(number, sizeof number, "\\x%02X", p[i]);
                out += number;
            } else {
                out += static_cast<char>(p[i]);
            }
        }
        return out + "\"";
    case kChunkKUID:
        if (size != 8) return "k:?";
        return std::string("k:") + KUID::Unpack(LoadLE32(p), static_cast<int32_t>(LoadLE32(p + 4))).ToTagText().c_str();
    default:
        if (kind == kChunkRaw) {
            std::snprintf(number, sizeof number, "raw:%d", size);
        } else {
            std::snprintf(number, sizeof number, "kind%d:%d", kind, size);
        }
        return number;
    }
}

inline std::string DumpSoup(const ACSChunkRef& tree) { return tree ? DumpSoup(tree.Get()) : "none"; }
