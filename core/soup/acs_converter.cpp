#include "core/soup/acs_converter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kuid/kuid.h"

namespace {

// The text of a payload: its bytes up to the first NUL or its end, whichever comes first.
std::string PayloadText(const ACSRawDataRef& payload) {
    if (!payload) return {};
    const char* p = reinterpret_cast<const char*>(payload->GetData());
    const size_t size = static_cast<size_t>(payload->GetSize());
    const void* nul = std::memchr(p, 0, size);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : size);
}

ACSRawDataRef TextPayload(const std::string& text) {
    return MakeRawDataCopy(static_cast<int32_t>(text.size() + 1), text.c_str());
}

ACSRawDataRef Word32Payload(uint32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    return MakeRawDataCopy(4, bytes);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t SaturatingTruncate(double d) {
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

struct BuiltInConverters {
    // Built in this order, each linking itself at the front of the registry.
    ACSConverter_TextInt textInt;
    ACSConverter_TextFloat textFloat;
    ACSConverter_TextKUID textKuid;
    ACSConverter_IntText intText;
    ACSConverter_FloatText floatText;
    ACSConverter_KUIDText kuidText;
};

BuiltInConverters& BuiltIns() {
    static BuiltInConverters converters;
    return converters;
}

// Makes the registry complete before the program's entry point.
[[maybe_unused]] const bool kBuiltInsReady = (BuiltIns(), true);

} // namespace

ACSConverterList& ACSConverter::Registry() {
    static ACSConverterList list;
    return list;
}

ACSConverter::ACSConverter(ChunkKind source, ChunkKind target) : source_(source), target_(target) {
    list_ = &Registry();
    next_ = list_->first;
    if (next_) next_->previous_ = this;
    else list_->last = this;
    list_->first = this;
}

ACSConverter::~ACSConverter() {
    if (!list_) return;
    if (previous_) previous_->next_ = next_;
    else list_->first = next_;
    if (next_) next_->previous_ = previous_;
    else list_->last = previous_;
    list_ = nullptr;
}

bool IsNumberText(const char* text) { return IsNumberText(std::string_view(text ? text : "")); }

bool IsNumberText(std::string_view text) {
    size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    size_t i = 0;
    if (i < end && text[i] == '-') ++i;
    if (i >= end) return false;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    bool dot = false;
    bool exponent = false;
    bool mantissaDigit = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (!exponent) mantissaDigit = true;
        } else if (c == '.' && !dot && !exponent) {
            dot = true;
        } else if (c == 'e' && !exponent && mantissaDigit) {
            // A sign and at least one digit must follow; only digits may come after it.
            if (i + 2 >= end || (text[i + 1] != '+' && text[i + 1] != '-')) return false;
            exponent = true;
            ++i;
        } else {
            return false;
        }
    }
    return mantissaDigit;
}

void FormatFloatText(float value, char* buffer, size_t size) {
    if (!std::isfinite(value)) {
        std::snprintf(buffer, size, "%g", static_cast<double>(value));
        return;
    }
    // The fewest digits that read back as this float. Rounding the value to that many
    // digits is not enough: next to a power of two, and among subnormals, the nearest such
    // text can miss while another one of the same length reads back.
    char shortest[32];
    const auto result = std::to_chars(shortest, shortest + sizeof shortest - 1, value, std::chars_format::scientific);
    *result.ptr = '\0';
    int digits = 0;
    for (const char* p = shortest; *p != '\0' && *p != 'e'; ++p) digits += IsDigit(*p) ? 1 : 0;
    // Those digits laid out as "%g" lays them out, with at least its six digits of precision:
    // the double read from the shortest text rounds to exactly these digits.
    std::snprintf(buffer, size, "%.*g", std::max(digits, 6), std::strtod(shortest, nullptr));
}

void ACSConverter_TextInt::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    const std::string text = PayloadText(source);
    if (!IsNumberText(text)) {
        out.Reset();
        return;
    }
    int32_t value;
    if (text.find_first_of(".e") != std::string::npos) {
        // A decimal or exponent text reads as its value, truncated: 1.5 gives 1, 1.5e+06 1500000.
        value = SaturatingTruncate(std::strtod(text.c_str(), nullptr));
    } else {
        const long long wide = std::strtoll(text.c_str(), nullptr, 10);
        value = wide > INT32_MAX ? INT32_MAX : (wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide));
    }
    out = Word32Payload(static_cast<uint32_t>(value));
}

void ACSConverter_TextFloat::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    const std::string text = PayloadText(source);
    if (!IsNumberText(text)) {
        out.Reset();
        return;
    }
    const float value = std::strtof(text.c_str(), nullptr);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    out = Word32Payload(bits);
}

void ACSConverter_TextKUID::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    // Every text gives a KUID: one that is no KUID gives the null KUID.
    const KUID kuid = KUID::Parse(PayloadText(source).c_str(), false);
    uint8_t bytes[8];
    StoreLE32(bytes, kuid.Pack());
    StoreLE32(bytes + 4, static_cast<uint32_t>(kuid.contentId));
    out = MakeRawDataCopy(8, bytes);
}

void ACSConverter_IntText::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    const int32_t count = source ? source->GetSize() / 4 : 0;
    if (count == 0) {
        out.Reset();
        return;
    }
    std::string text;
    char number[16];
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(LoadLE32(source->GetData() + 4 * i)));
        if (i > 0) text += ',';
        text += number;
    }
    out = TextPayload(text);
}

void ACSConverter_FloatText::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    const int32_t count = source ? source->GetSize() / 4 : 0;
    if (count == 0) {
        out.Reset();
        return;
    }
    std::string text;
    char number[64];
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bits = LoadLE32(source->GetData() + 4 * i);
        float value;
        std::memcpy(&value, &bits, 4);
        FormatFloatText(value, number, sizeof number);
        if (i > 0) text += ',';
        text += number;
    }
    out = TextPayload(text);
}

void ACSConverter_KUIDText::Convert(const ACSRawDataRef& source, ACSRawDataRef& out) const {
    // Fewer than the eight bytes of a KUID cannot be unpacked.
    if (!source || source->GetSize() < 8) {
        out.Reset();
        return;
    }
    const uint8_t* p = source->GetData();
    const KUID kuid = KUID::Unpack(LoadLE32(p), static_cast<int32_t>(LoadLE32(p + 4)));
    const Vex::PString text = kuid.ToTagText();
    out = MakeRawDataCopy(static_cast<int32_t>(text.Length() + 1), text.c_str());
}

void ConvertChunkData(ChunkKind sourceKind, const ACSRawDataRef& source, ChunkKind wantedKind, ACSRawDataRef& out) {
    if (wantedKind == sourceKind) {
        out = source;
        return;
    }
    if (sourceKind == kChunkEmpty) {
        out.Reset();
        return;
    }
    BuiltIns();
    const ACSConverterList& registry = ACSConverter::Registry();
    for (ACSConverter* c = registry.first; c; c = c->GetNext()) {
        if (c->GetSourceKind() == sourceKind && c->GetTargetKind() == wantedKind) {
            c->Convert(source, out);
            return;
        }
    }
    for (ACSConverter* first = registry.first; first; first = first->GetNext()) {
        if (first->GetSourceKind() != sourceKind) continue;
        for (ACSConverter* second = registry.first; second; second = second->GetNext()) {
            if (second->GetSourceKind() == first->GetTargetKind() && second->GetTargetKind() == wantedKind) {
                ACSRawDataRef between;
                first->Convert(source, between);
                second->Convert(between, out);
                return;
            }
        }
    }
    out.Reset();
}
