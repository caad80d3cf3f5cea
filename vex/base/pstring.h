#pragma once
// Interned, counted strings. Interning is byte-exact, so two PStrings with the same bytes
// share one entry and compare equal by identity. A null PString (no text) is distinct from
// the interned empty text. The intern table is thread-safe and usable before main.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vex {

namespace internal { struct InternEntry; }

class PString {
public:
    PString() = default;                 // null
    PString(const char* text);           // nullptr gives null
    PString(std::string_view text);
    PString(const PString& other);
    PString(PString&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
    PString& operator=(const PString& other);
    PString& operator=(PString&& other) noexcept;
    ~PString();

    bool IsNull() const { return entry_ == nullptr; }
    bool IsEmpty() const { return Length() == 0; }
    const char* c_str() const;           // "" for null
    const char* Text() const { return c_str(); }
    size_t Length() const;
    std::string_view View() const { return std::string_view(c_str(), Length()); }
    // How many PStrings share this text now (0 for null). A count of 1 seen by the holder of
    // a PString means no other PString holds the text.
    int32_t GetReferenceCount() const;
    // A hint that this text will be interned soon: starts fetching where the table keeps it,
    // so that work done meanwhile hides the wait. Changes nothing.
    static void Prefetch(std::string_view text);

    // Exact byte comparison: <0, 0, >0; null sorts before every text.
    int Compare(const PString& other) const;
    bool operator==(const PString& other) const { return entry_ == other.entry_; }
    bool operator!=(const PString& other) const { return entry_ != other.entry_; }

private:
    internal::InternEntry* entry_ = nullptr;
};

class PStringCache {
public:
    // True when some interned text contains `needle` as a substring.
    static bool Find(std::string_view needle);
    // Frees entries nobody holds any more. Bounded: a shard is swept only when enough of its
    // entries have fallen to zero.
    static void CollectGarbage();
    // Number of live entries (for tests).
    static size_t EntryCount();
};

} // namespace Vex
