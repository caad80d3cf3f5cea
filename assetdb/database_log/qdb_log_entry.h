#pragma once
// One entry of the database log: a task's top-level line, a result line under it, or a line
// the database adds on its own.
#include <cstdint>
#include <optional>

#include "core/kuid/kuid.h"
#include "vex/base/string.h"

struct QDBLogEntry {
    static constexpr int32_t kInformation = 0;
    static constexpr int32_t kWarning = 1;
    static constexpr int32_t kError = 2;

    int32_t severity = kInformation;
    std::optional<KUID> kuid;   // absent for task entries and lines without an asset
    Vex::String text;
    uint8_t open = 1;           // 0 once closed
    uint32_t serial = 0;        // from the log's counter at creation, update and close
    uint8_t depth = 0;          // 0 at the top, the parent's depth + 1 below it
};
