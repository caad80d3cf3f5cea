#pragma once
// Value converters between text, integer, float and KUID payloads, and the registry
// through which any payload is read as another kind. Numbers go through text: an integer
// reads as a float (and back) by way of its text form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/soup/acs_raw_data.h"

class ACSConverter;

// The process-wide list of converters, front first.
struct ACSConverterList {
    ACSConverter* first = nullptr;
    ACSConverter* last = nullptr;
};

// A converter is a static object that links itself at the front of the registry when it is
// built and unlinks itself when it is destroyed.
class ACSConverter {
public:
    ACSConverter(ChunkKind source, ChunkKind target);
    ACSConverter(const ACSConverter&) = delete;
    ACSConverter& operator=(const ACSConverter&) = delete;
    virtual ~ACSConverter();
    // Replaces `out` with the converted payload, or with an empty reference.
    virtual void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const = 0;

    ChunkKind GetSourceKind() const { return source_; }
    ChunkKind GetTargetKind() const { return target_; }
    ACSConverter* GetNext() const { return next_; }

    static ACSConverterList& Registry();

private:
    ACSConverter* previous_ = nullptr;
    ACSConverter* next_ = nullptr;
    ACSConverterList* list_ = nullptr;
    ChunkKind source_;
    ChunkKind target_;
};

class ACSConverter_TextInt : public ACSConverter {
public:
    ACSConverter_TextInt() : ACSConverter(kChunkText, kChunkInts) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

class ACSConverter_TextFloat : public ACSConverter {
public:
    ACSConverter_TextFloat() : ACSConverter(kChunkText, kChunkFloats) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

class ACSConverter_TextKUID : public ACSConverter {
public:
    ACSConverter_TextKUID() : ACSConverter(kChunkText, kChunkKUID) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

class ACSConverter_IntText : public ACSConverter {
public:
    ACSConverter_IntText() : ACSConverter(kChunkInts, kChunkText) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

class ACSConverter_FloatText : public ACSConverter {
public:
    ACSConverter_FloatText() : ACSConverter(kChunkFloats, kChunkText) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

class ACSConverter_KUIDText : public ACSConverter {
public:
    ACSConverter_KUIDText() : ACSConverter(kChunkKUID, kChunkText) {}
    void Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const override;
};

// Converts a payload of `sourceKind` into `wantedKind`: shared when the kinds are equal,
// empty from kind 0, else through one converter or a path of two; empty when there is none.
void ConvertChunkData(ChunkKind sourceKind, const ACSRawDataRef& source, ChunkKind wantedKind, ACSRawDataRef& out);

// The number syntax of the text converters: an optional '-', digits with at most one '.',
// an optional exponent 'e' followed by '+' or '-' and digits, and trailing blanks or tabs.
// At least one digit must come before the exponent. The text ends at its first NUL.
bool IsNumberText(const char* text);
bool IsNumberText(std::string_view text);

// The fewest significant digits that read back as the same float, laid out as "%g" lays
// them out with at least its six digits of precision: a value of up to six digits prints as
// "%g" prints it.
void FormatFloatText(float value, char* buffer, size_t size);
