/*
 * Collects validation problems in one process-wide list and can echo each new one to standard
 * output. The public report calls differ only in severity and in what counts as a repeat; they all
 * end in Report, which returns true when it stored the problem and false for a repeat. Create must
 * come before Instance is used, and the DataManager must exist before anything new is reported,
 * since the echo prefixes are its messages. Owners and keys are kept as bare pointers that are
 * compared here, not followed.
 */
#include "content/error_handler.h"

#include <cstdio>

#include "content/data_manager.h"
#include "vex/base/string.h"

namespace KexLib {

namespace {
// Null before Create and after Destroy, and Instance returns it as it is.
ErrorHandler* g_instance = nullptr;

// The echo prefix of each severity, as a message number.
uint32_t PrefixMessage(int32_t severity) {
    switch (severity) {
    case ErrorHandler::kError: return 125;
    case ErrorHandler::kWarning: return 126;
    default: return 127;
    }
}
} // namespace

bool ErrorHandler::Create() {
    // A further call keeps the existing handler together with its problems.
    if (!g_instance) g_instance = new ErrorHandler;
    return true;
}

ErrorHandler* ErrorHandler::Instance() { return g_instance; }

void ErrorHandler::Destroy() {
    if (!g_instance) return;
    g_instance->Clear();
    delete g_instance;
    g_instance = nullptr;
}

void ErrorHandler::Clear() { problems_.clear(); }

bool ErrorHandler::Report(const Vex::PString& text, const Container* owner, const Tag* key, int32_t severity,
                          Match match) {
    // Equal text alone is a repeat only for Match::Text. With Match::Owner the same text for
    // owners A and B is stored twice, while a second report for A is refused. Severity is not
    // compared, so a warning that repeats an error's text and owner is dropped.
    for (const ValidationProblem& p : problems_) {
        if (p.text != text) continue;
        if (match == Match::Text) return false;
        // Keyed and plain problems are stored with a null owner, so a report with a null owner can
        // match them too.
        if (match == Match::Owner && p.owner == owner) return false;
        if (match == Match::Key && p.key == key) return false;
    }
    // Fetched even when the echo is off. The prefix goes into the echoed line only; the stored
    // problem keeps the bare text.
    Vex::String line(DataManager::Instance()->GetMessageText(PrefixMessage(severity)).View());
    line += text.View();
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    problems_.push_back(ValidationProblem{owner, key, text, severity});
    return true;
}

bool ErrorHandler::ReportError(const Vex::PString& text, const Container* owner) {
    return Report(text, owner, nullptr, kError, Match::Owner);
}
bool ErrorHandler::ReportKeyedError(const Vex::PString& text, const Tag* key) {
    return Report(text, nullptr, key, kError, Match::Key);
}
bool ErrorHandler::ReportPlainError(const Vex::PString& text) {
    return Report(text, nullptr, nullptr, kError, Match::Text);
}
bool ErrorHandler::ReportWarning(const Vex::PString& text, const Container* owner) {
    return Report(text, owner, nullptr, kWarning, Match::Owner);
}
bool ErrorHandler::ReportKeyedWarning(const Vex::PString& text, const Tag* key) {
    return Report(text, nullptr, key, kWarning, Match::Key);
}
bool ErrorHandler::ReportPlainWarning(const Vex::PString& text) {
    return Report(text, nullptr, nullptr, kWarning, Match::Text);
}
bool ErrorHandler::ReportNote(const Vex::PString& text, const Container* owner) {
    return Report(text, owner, nullptr, kNote, Match::Owner);
}
bool ErrorHandler::ReportKeyedNote(const Vex::PString& text, const Tag* key) {
    return Report(text, nullptr, key, kNote, Match::Key);
}
bool ErrorHandler::ReportPlainNote(const Vex::PString& text) {
    return Report(text, nullptr, nullptr, kNote, Match::Text);
}

// Both trace calls ignore their arguments, store nothing and report success.
bool ErrorHandler::Trace(const Vex::PString&, const Container*) { return true; }
bool ErrorHandler::TraceKeyed(const Vex::PString&, const Tag*) { return true; }

bool ErrorHandler::IsTextNew(const Vex::PString& text) const {
    // Compares text alone, whatever the owner, key or severity of the stored problem.
    for (const ValidationProblem& p : problems_) {
        if (p.text == text) return false;
    }
    return true;
}

void ErrorHandler::CopyProblems(const std::vector<ValidationProblem>& problems) {
    if (&problems == &problems_) return;
    // Replaces the whole list instead of adding to it.
    problems_ = problems;
}

void ErrorHandler::RemoveByKey(const Tag* key) {
    // Problems reported by owner or as plain text have a null key, so a null argument would
    // otherwise remove one of those.
    if (!key) return;
    for (auto it = problems_.begin(); it != problems_.end(); ++it) {
        if (it->key == key) {
            // Removes the first match only, so a key with three problems takes three calls.
            // Returning at once also avoids using the iterator that erase has invalidated.
            problems_.erase(it);
            return;
        }
    }
}

void ErrorHandler::RemoveByOwner(const Container* owner) {
    // Null is refused for the same reason as in RemoveByKey: keyed and plain problems carry a null
    // owner.
    if (!owner) return;
    for (auto it = problems_.begin(); it != problems_.end(); ++it) {
        if (it->owner == owner) {
            problems_.erase(it);
            return;
        }
    }
}

} // namespace KexLib
