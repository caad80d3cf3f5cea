#pragma once
// The ordered list of what one command or task has to tell the user, with counts by
// severity, a stack of asset contexts and named-parameter expansion. Thread-safe.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/threads/counted_critical_section.h"
#include "core/log/korval_property.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class ACSChunkRef;

struct ResultMessage {
    int32_t severity = 0;      // 1 information, 2 warning, 3 error, 4 success
    Vex::String text;
    KorvalPropertyRef context;
};

// Named values expanded into "$(NAME)" placeholders, in order.
using NamedParameters = std::vector<std::pair<Vex::String, Vex::String>>;

// Replaces every "$(NAME)" (NAME upper-cased, matched without regard to case) by its value;
// the search resumes after each inserted value, and later parameters see earlier values.
Vex::String ExpandNamedParameters(const Vex::String& text, const NamedParameters& parameters);

class ResultsLog : public NuMessageRecipient {
public:
    ResultsLog();
    ~ResultsLog() override;

    void AddMessage(int32_t severity, const KorvalPropertyRef& context, const Vex::PString& text,
                    const NamedParameters& parameters = {});
    // Parameters from a chunk whose children are named values.
    void AddMessage(int32_t severity, const KorvalPropertyRef& context, const Vex::PString& text,
                    const ACSChunkRef* parameters);

    void PushContext(const KorvalPropertyRef& context);
    void PopContext();
    void Assign(const ResultsLog& other);

    void Lock() const { lock_.Lock(); }
    void Unlock() const { lock_.Unlock(); }

    // Readers hold the lock while they walk the entries.
    size_t GetMessageCount() const;
    const ResultMessage& GetMessage(size_t index) const;
    int32_t GetWarningCount() const;
    int32_t GetErrorCount() const;
    int32_t GetSuccessCount() const;

private:
    mutable CountedCriticalSection lock_;
    std::vector<ResultMessage> messages_;
    int32_t warnings_ = 0;
    int32_t errors_ = 0;
    int32_t successes_ = 0;
    std::vector<KorvalPropertyRef> contexts_;
};
