#pragma once
// The engine's configuration text and the tree it is read into.
//
// Syntax, for authors of fixtures and descriptions:
//
//   # a comment runs from "#" to the end of the line
//   version 1.0                  the first item must be "version N"
//   name value                   an item: a name and, on the same line, an optional value
//   name                         an item without a value
//   name value {                 sub-items between "{" and "}"; the "{" may also stand on
//     inner "quoted text"        a later line, it always opens the block of the item
//   }                            just before it
//
// A name is a bare word; a value is a bare word or a double-quoted text (no escapes, on
// one line). A bare word is any run of characters other than white space, "{", "}", "\""
// and "#". A word that follows an item's value on the same line starts the next item.
//
// Limits: files and texts of at most 16 MiB, lines of at most 64 KiB, nesting at most 256
// blocks deep. The version must be a number from 0 up to (not including) 2.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/math.h"

namespace Vex {

// One named item with a value and sub-items.
class ConfigData {
public:
    explicit ConfigData(std::string name = {}, std::string value = {});
    ConfigData(const ConfigData&) = delete;
    ConfigData& operator=(const ConfigData&) = delete;

    const std::string& GetName() const { return name_; }
    const std::string& GetValue() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }

    // Appends a sub-item and answers it.
    ConfigData* AddChild(std::string name, std::string value = {});
    const std::vector<std::unique_ptr<ConfigData>>& GetChildren() const { return children_; }
    // The first sub-item of that name (names compare exactly), or null.
    const ConfigData* GetChild(std::string_view name) const;
    // The next item of this one's parent with the same name, or null.
    const ConfigData* GetNextSibling() const;

    // The value read whole as a number or a vector "x,y,z"; the fallback when it does not
    // read whole.
    std::string GetText(std::string_view fallback = {}) const;
    int32_t GetInt(int32_t fallback = 0) const;
    float GetFloat(float fallback = 0.0f) const;
    Vector3 GetVector(const Vector3& fallback = {}) const;

    // The same of the first sub-item of that name; the fallback when there is none.
    std::string GetChildText(std::string_view name, std::string_view fallback = {}) const;
    int32_t GetChildInt(std::string_view name, int32_t fallback = 0) const;
    float GetChildFloat(std::string_view name, float fallback = 0.0f) const;

private:
    std::string name_;
    std::string value_;
    const ConfigData* parent_ = nullptr;
    size_t index_ = 0;
    std::vector<std::unique_ptr<ConfigData>> children_;
};

class ConfigParser {
public:
    enum Result : int32_t {
        kOk = 0,
        kCannotOpen = 2,
        kSyntaxError = 3,
        kUnsupportedVersion = 4,
    };
    static constexpr size_t kMaxTextBytes = size_t{16} << 20;
    static constexpr size_t kMaxLineBytes = size_t{64} << 10;
    static constexpr uint32_t kMaxDepth = 256;
    // Versions from 0 up to this one (excluded) are known.
    static constexpr float kVersionLimit = 2.0f;

    // Parses a file of the plain file system.
    int32_t ParseFile(const std::string& path);
    // Parses text held in memory (the bytes of a file read elsewhere).
    int32_t ParseText(std::string_view text);

    // The tree's root: its sub-items are the top-level items, "version" first.
    const ConfigData& GetRoot() const { return *root_; }
    float GetVersion() const { return version_; }
    // The line of the last syntax error, 0 when there was none.
    uint32_t GetErrorLine() const { return errorLine_; }

private:
    int32_t Fail(uint32_t line);

    std::unique_ptr<ConfigData> root_ = std::make_unique<ConfigData>();
    float version_ = 0.0f;
    uint32_t errorLine_ = 0;
};

} // namespace Vex
