/*
 * Answers the file layer's fault hook from a list of rules: the first rule that matches and has
 * calls left makes the change fail. Rules and hit count are globals because the hook is a static
 * function without an object, which is why two objects at once would clear each other's rules.
 */
#include "vex/testing/file_faults.h"

#include <atomic>
#include <mutex>

namespace Vex::Testing {

namespace {

struct Rule {
    FileOps::Change change;
    std::string pathEnd;
    bool onTarget;
    int left;   // -1: without end
};

std::mutex g_lock;
std::vector<Rule> g_rules;
std::atomic<int> g_hits{0};

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

FileFaults::FileFaults() {
    Clear();
    FileOps::SetFaultHook(&FileFaults::Hook);
}

// Unhooks before clearing, the reverse of the constructor, so the hook is installed only over a
// list this object owns.
FileFaults::~FileFaults() {
    FileOps::SetFaultHook(nullptr);
    Clear();
}

void FileFaults::Fail(FileOps::Change change, std::string pathEnd, bool onTarget, int count) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_rules.push_back(Rule{change, std::move(pathEnd), onTarget, count});
}

void FileFaults::Clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_rules.clear();
    g_hits = 0;
}

int FileFaults::Hits() const { return g_hits.load(); }

bool FileFaults::Hook(FileOps::Change change, std::string_view from, std::string_view to) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (Rule& rule : g_rules) {
        // A spent rule stays in the list but is passed over: with a count of 2 the third matching
        // call goes on to later rules. A count of -1 is never lowered.
        if (rule.change != change || rule.left == 0) continue;
        const bool match = rule.onTarget ? EndsWith(to, rule.pathEnd)
                                         : EndsWith(from, rule.pathEnd) || (!to.empty() && EndsWith(to, rule.pathEnd));
        if (match) {
            if (rule.left > 0) --rule.left;
            g_hits.fetch_add(1);
            return true;
        }
    }
    return false;
}

} // namespace Vex::Testing
