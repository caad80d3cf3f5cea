#include "core/log/results_log.h"

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/ascii.h"

#include <cstring>

namespace {

const Vex::PString& ListUpdatedName() {
    static const Vex::PString name("list-updated");
    return name;
}

const Vex::PString& ListDestroyedName() {
    static const Vex::PString name("list-destroyed");
    return name;
}

// Position of `needle` in `text` at or after `from`, ASCII letters compared without regard to
// case; npos when absent.
size_t FindNoCase(const Vex::String& text, const Vex::String& needle, size_t from) {
    if (needle.size() > text.size()) return Vex::String::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Vex::AsciiToUpper(text[i + k]) == Vex::AsciiToUpper(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return Vex::String::npos;
}

// Holds a counted critical section for one scope.
class Hold {
public:
    explicit Hold(CountedCriticalSection& lock) : lock_(lock) { lock_.Lock(); }
    ~Hold() { lock_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CountedCriticalSection& lock_;
};

} // namespace

Vex::String ExpandNamedParameters(const Vex::String& text, const NamedParameters& parameters) {
    Vex::String working = text;
    for (const auto& parameter : parameters) {
        // A name given twice takes the value of its first occurrence.
        const Vex::String* value = &parameter.second;
        for (const auto& earlier : parameters) {
            if (earlier.first == parameter.first) {
                value = &earlier.second;
                break;
            }
        }
        Vex::String placeholder = "$(";
        for (char c : parameter.first) placeholder.push_back(Vex::AsciiToUpper(c));
        placeholder += ")";
        size_t pos = FindNoCase(working, placeholder, 0);
        while (pos != Vex::String::npos) {
            working.replace(pos, placeholder.size(), *value);
            // Resume after the inserted value, so it is never searched for its own placeholder.
            pos = FindNoCase(working, placeholder, pos + value->size());
        }
    }
    return working;
}

ResultsLog::ResultsLog() = default;

ResultsLog::~ResultsLog() {
    Hold hold(lock_);
    NuMessageData message;
    message.name = ListDestroyedName();
    message.sender = reinterpret_cast<uintptr_t>(this);
    Publish(message);
    contexts_.clear();
    messages_.clear();
    // The recipient part then closes every pipe still in the list.
}

void ResultsLog::AddMessage(int32_t severity, const KorvalPropertyRef& context, const Vex::PString& text,
                            const NamedParameters& parameters) {
    Hold hold(lock_);
    ResultMessage entry;
    entry.severity = severity;
    if (!context.IsEmpty())
        entry.context = context;
    else if (!contexts_.empty())
        entry.context = contexts_.back();
    // The text is stored as it is: it is data, never a format.
    entry.text = parameters.empty() ? Vex::String(text.View()) : ExpandNamedParameters(Vex::String(text.View()), parameters);
    messages_.push_back(std::move(entry));
    switch (severity) {
    case 2: ++warnings_; break;
    case 3: ++errors_; break;
    case 4: ++successes_; break;
    default: break;
    }
    NuMessageData message;
    message.name = ListUpdatedName();
    message.sender = reinterpret_cast<uintptr_t>(this);
    Publish(message);
}

void ResultsLog::AddMessage(int32_t severity, const KorvalPropertyRef& context, const Vex::PString& text,
                            const ACSChunkRef* parameters) {
    // Each child in order: its name, and the value of the child of that name as text.
    NamedParameters named;
    if (parameters) {
        const uint32_t count = parameters->GetChildCount();
        named.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Vex::PString name = parameters->GetChildName(i);
            named.emplace_back(Vex::String(name.View()), parameters->GetString(name));
        }
    }
    AddMessage(severity, context, text, named);
}

void ResultsLog::PushContext(const KorvalPropertyRef& context) {
    Hold hold(lock_);
    contexts_.push_back(context);
}

void ResultsLog::PopContext() {
    Hold hold(lock_);
    if (!contexts_.empty()) contexts_.pop_back();
}

void ResultsLog::Assign(const ResultsLog& other) {
    if (&other == this) return;
    // Both locks are taken in address order, so two threads assigning in opposite
    // directions cannot deadlock.
    CountedCriticalSection& first = this < &other ? lock_ : other.lock_;
    CountedCriticalSection& second = this < &other ? other.lock_ : lock_;
    Hold holdFirst(first);
    Hold holdSecond(second);
    messages_ = other.messages_;
    warnings_ = other.warnings_;
    errors_ = other.errors_;
    successes_ = other.successes_;
}

size_t ResultsLog::GetMessageCount() const {
    Hold hold(lock_);
    return messages_.size();
}

const ResultMessage& ResultsLog::GetMessage(size_t index) const {
    Hold hold(lock_);
    return messages_.at(index);
}

int32_t ResultsLog::GetWarningCount() const {
    Hold hold(lock_);
    return warnings_;
}

int32_t ResultsLog::GetErrorCount() const {
    Hold hold(lock_);
    return errors_;
}

int32_t ResultsLog::GetSuccessCount() const {
    Hold hold(lock_);
    return successes_;
}
