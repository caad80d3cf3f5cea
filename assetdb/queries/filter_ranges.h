#pragma once
// The filter elements over KUID sets and numeric ranges. No command builds them; they take
// part in trees like the other elements, with their own names and value texts.
#include <cstdint>
#include <set>

#include "assetdb/queries/filter_element.h"
#include "core/kuid/kuid.h"

class QDBFilterElementKuidSet : public QDBFilterElement {
public:
    enum Field : int32_t { kAssetId = 0, kProfileMap = 1 };

    QDBFilterElementKuidSet(int32_t field, std::set<KUID> kuids) : field_(field), kuids_(std::move(kuids)) {}

    // "asset-id" (the record's KUID) or "profile-map" (its map KUID); "unknown" otherwise.
    Vex::PString GetName() const override;
    // "(" then every KUID in tag form followed by ",", then ")".
    Vex::PString GetValueText() const override;
    bool Match(QDBAssetRecord& record) const override;

private:
    int32_t field_;
    std::set<KUID> kuids_;
};

// A lower and an upper bound, each inclusive or not.
template <typename T>
struct FilterBounds {
    T lower{};
    T upper{};
    bool lowerInclusive = true;
    bool upperInclusive = true;

    bool Holds(T value) const {
        return (lowerInclusive ? value >= lower : value > lower) && (upperInclusive ? value <= upper : value < upper);
    }
};

class QDBFilterElementTimeRange : public QDBFilterElement {
public:
    enum Field : int32_t { kInstalled = 0, kModified = 1 };

    QDBFilterElementTimeRange(int32_t field, const FilterBounds<uint64_t>& bounds) : field_(field), bounds_(bounds) {}

    // "installation-timestamp" or "modification-timestamp"; "unknown" otherwise.
    Vex::PString GetName() const override;
    // "[" or "(", the low 32 bits of both bounds as "%d,%d", then "]" or ")".
    Vex::PString GetValueText() const override;
    bool Match(QDBAssetRecord& record) const override;

private:
    int32_t field_;
    FilterBounds<uint64_t> bounds_;
};

class QDBFilterElementIntRange : public QDBFilterElement {
public:
    enum Field : int32_t { kRating = 0, kAuthor = 1, kVersion = 2 };

    QDBFilterElementIntRange(int32_t field, const FilterBounds<int32_t>& bounds) : field_(field), bounds_(bounds) {}

    // "local-rating", "author" (the KUID's user id) or "version" (the build times 100);
    // "unknown" otherwise, which matches nothing.
    Vex::PString GetName() const override;
    Vex::PString GetValueText() const override;
    bool Match(QDBAssetRecord& record) const override;

private:
    int32_t field_;
    FilterBounds<int32_t> bounds_;
};

// The build as the "version" range reads it: the integer part of build x 100 + 0.1.
int32_t BuildVersionNumber(float build);
