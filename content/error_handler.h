#pragma once
// The content library's process-wide collector of validation problems. Validators report
// each problem with a severity (0 note, 2 warning, 3 error) and a text; the validation entry
// points empty the list before a run and copy it out afterwards. A report that repeats a
// listed problem is dropped (whatever the severities):
// - by owner: the same owner and the same text;
// - by key: the same key and the same text;
// - plain: the same text, whatever its owner or key.
// Owners and keys are opaque identities: they are compared, never dereferenced, so a
// problem may outlive the object it names.
#include <cstdint>
#include <vector>

#include "vex/base/pstring.h"

namespace KexLib {

class Container;
class Tag;

struct ValidationProblem {
    const Container* owner = nullptr;
    const Tag* key = nullptr;
    Vex::PString text;          // as reported, without any prefix
    int32_t severity = 0;       // 0 note, 2 warning, 3 error
};

class ErrorHandler {
public:
    enum : int32_t { kNote = 0, kWarning = 2, kError = 3 };

    // Makes the process-wide handler (echo off, no problems); true.
    static bool Create();
    // The handler, null before Create and after Destroy.
    static ErrorHandler* Instance();
    // Frees every problem and the handler.
    static void Destroy();

    void Clear();

    // Each report returns true when the problem was added, false when it was a duplicate.
    // Building the echo line needs the data manager (its messages 125 to 127).
    bool ReportError(const Vex::PString& text, const Container* owner);
    bool ReportKeyedError(const Vex::PString& text, const Tag* key);
    bool ReportPlainError(const Vex::PString& text);
    bool ReportWarning(const Vex::PString& text, const Container* owner);
    bool ReportKeyedWarning(const Vex::PString& text, const Tag* key);
    bool ReportPlainWarning(const Vex::PString& text);
    bool ReportNote(const Vex::PString& text, const Container* owner);
    bool ReportKeyedNote(const Vex::PString& text, const Tag* key);
    bool ReportPlainNote(const Vex::PString& text);

    // Progress texts: accepted and forgotten.
    bool Trace(const Vex::PString& text, const Container* owner);
    bool TraceKeyed(const Vex::PString& text, const Tag* key);

    // True when no listed problem has this text.
    bool IsTextNew(const Vex::PString& text) const;
    // Replaces the list with copies of the given problems.
    void CopyProblems(const std::vector<ValidationProblem>& problems);
    // When set, every added problem is also written to standard output with its prefix.
    void SetEcho(bool echo) { echo_ = echo; }

    // Remove the first problem (in list order) of that key or owner; later ones stay. A null
    // key or owner removes nothing.
    void RemoveByKey(const Tag* key);
    void RemoveByOwner(const Container* owner);

    const std::vector<ValidationProblem>& GetProblems() const { return problems_; }

private:
    enum class Match { Owner, Key, Text };
    bool Report(const Vex::PString& text, const Container* owner, const Tag* key, int32_t severity, Match match);

    bool echo_ = false;
    std::vector<ValidationProblem> problems_;
};

} // namespace KexLib
