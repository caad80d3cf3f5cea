#pragma once
// Filter elements: a tree of conditions on asset records that CollectMatchingAssets applies
// to every record of the index. Groups combine their children (all or any, optionally
// negated); text elements test a name or one of the list texts; boolean elements test one
// location or status condition. Elements hold no lock and are used by one thread; matching
// runs under the caller's shared database lock and may cache the in-archive and replaced bits
// of the record.
#include <cstdint>
#include <memory>
#include <vector>

#include "vex/base/pstring.h"

class QDBAssetRecord;

class QDBFilterElement {
public:
    virtual ~QDBFilterElement() = default;
    virtual Vex::PString GetName() const = 0;
    virtual Vex::PString GetValueText() const = 0;
    // Equal names and equal value texts.
    virtual bool Equals(const QDBFilterElement& other) const;
    virtual bool Match(QDBAssetRecord& record) const = 0;
};

class QDBFilterElementGroup : public QDBFilterElement {
public:
    static constexpr uint8_t kAnyOf = 0;
    static constexpr uint8_t kAllOf = 1;

    // Takes the first child when one is given.
    explicit QDBFilterElementGroup(std::unique_ptr<QDBFilterElement> firstChild = nullptr);

    void AddChild(std::unique_ptr<QDBFilterElement> child);
    void SetNegate(bool negate) { negate_ = negate ? 1 : 0; }
    void SetMode(uint8_t mode) { mode_ = mode; }
    uint8_t Mode() const { return mode_; }
    bool Negated() const { return negate_ != 0; }
    size_t ChildCount() const { return children_.size(); }
    const QDBFilterElement& Child(size_t index) const { return *children_[index]; }

    // "group".
    Vex::PString GetName() const override;
    // "(" then name ":" value text of every child, nothing between them, then ")".
    Vex::PString GetValueText() const override;
    // The other is a group of the same mode, negation and children, pairwise equal both ways.
    bool Equals(const QDBFilterElement& other) const override;
    // Children in order until the first failure (all-of) or match (any-of); an empty group
    // matches. The outcome is flipped when negated.
    bool Match(QDBAssetRecord& record) const override;

private:
    uint8_t mode_ = kAllOf;
    uint8_t negate_ = 0;
    std::vector<std::unique_ptr<QDBFilterElement>> children_;
};

class QDBFilterElementString : public QDBFilterElement {
public:
    enum Field : int32_t { kAssetName = 0, kCategoryList = 1, kEraList = 2, kKeywordList = 3, kRegionList = 4 };

    // On "asset-name" a value of more than one character that begins and ends with a double
    // quote asks for an exact match; the quotes are dropped.
    QDBFilterElementString(int32_t field, const Vex::PString& value);

    bool IsExact() const { return exact_ != 0; }
    const Vex::PString& Value() const { return value_; }

    // The field's name: "asset-name", "category-list", "era-list", "keyword-list",
    // "region-list"; "unknown" for any other field.
    Vex::PString GetName() const override;
    // The value without the dropped quotes.
    Vex::PString GetValueText() const override;
    bool Match(QDBAssetRecord& record) const override;

private:
    int32_t field_;
    Vex::PString value_;
    uint8_t exact_ = 0;
};

class QDBFilterElementBool : public QDBFilterElement {
public:
    enum Condition : int32_t {
        kLocal = 0,
        kDownloadStation,
        kLocationUnknown,
        kLocallyAvailable,
        kUpToDate,
        kObsolete,
        kLocallyModified,
        kValidName,
        kOpenForEdit,
        kInArchive,
        kLocallyEnabled,
        kHasMissingDependencies,
        kHasFaultyDependencies,
        kFaulty,
        kFromColorbarn,
        kBuiltin,
        kListingPrivilege,
        kFavorite,
        kWarnings,
        kConditionCount
    };

    explicit QDBFilterElementBool(int32_t condition) : condition_(condition) {}

    // The condition's search word; "unknown" outside the table.
    Vex::PString GetName() const override;
    // "true".
    Vex::PString GetValueText() const override;
    // An index outside the table matches nothing.
    bool Match(QDBAssetRecord& record) const override;

private:
    int32_t condition_;
};
