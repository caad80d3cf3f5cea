/*
 * Keeps program texts in two process-wide tables, one for vertex sets and one for pixel programs,
 * and turns them into shared, reference-counted program objects. A text has to be registered
 * before a load can find it. A load is logged, then checked for an injected failure, then looked
 * up, and finally passed to Share, which reuses or creates the object. The tables are common to
 * all managers, while loaded programs, logs and pending failures belong to one manager.
 */
#include "vex/gfx/programs.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace Vex {

namespace {

struct BuiltIns {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> texts;
    std::atomic<uint32_t> registrations{0};
};

BuiltIns& VertexSets() {
    // Made on first use and never destroyed, so static initialisers can register in any order and
    // lookups during exit still find the table.
    static BuiltIns* sets = new BuiltIns;
    return *sets;
}

BuiltIns& PixelPrograms() {
    static BuiltIns* programs = new BuiltIns;
    return *programs;
}

void Register(BuiltIns& table, std::string_view name, std::string_view text) {
    std::lock_guard<std::mutex> guard(table.lock);
    table.texts[std::string(name)] = std::string(text);
    // Replacements count too: registering one name twice leaves one text but adds 2 to the count.
    table.registrations.fetch_add(1);
}

const std::string* Find(BuiltIns& table, std::string_view name) {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.texts.find(name);
    return it == table.texts.end() ? nullptr : &it->second;
}

// True when the set text has a line "program <name>".
bool SetHasProgram(const std::string& text, std::string_view name) {
    std::istringstream lines(text);
    std::string word, program;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Whole words are compared and the rest of the line is ignored, so "program skin2" does
        // not match the name "skin".
        if (words >> word >> program && word == "program" && program == name) return true;
    }
    return false;
}

} // namespace

GpuProgram::GpuProgram(std::string_view name, std::string_view text) : name_(name), text_(text) {
    std::istringstream lines(text_);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        ProgramRegister reg;
        if (!(words >> word) || word != "constant") continue;
        // The line "constant 5 tint 1 0 0 1" gives index 5, name "tint" and value {1, 0, 0, 1}; a
        // line with fewer than four numbers is skipped.
        if (!(words >> reg.index >> reg.name >> reg.value[0] >> reg.value[1] >> reg.value[2] >> reg.value[3])) continue;
        registers_.push_back(reg);
    }
}

const ProgramRegister* GpuProgram::FindRegister(std::string_view name) const {
    for (const ProgramRegister& reg : registers_) {
        if (reg.name == name) return &reg;
    }
    return nullptr;
}

ProgramManagerBase::~ProgramManagerBase() {
    // Drops only the manager's own references; a program that a caller still holds lives on.
    for (auto& [name, program] : loaded_) program->Release();
}

GpuProgram* ProgramManagerBase::Share(const std::string& name, const std::string& text) {
    GpuProgram*& program = loaded_[name];
    // A text registered anew under the same name makes the next load build a new program, while
    // holders of the old one keep it unchanged.
    if (!program || program->GetText() != text) {
        if (program) program->Release();
        program = new GpuProgram(name, text);
    }
    // The creation reference stays with the map; this one is for the caller.
    program->AddReference();
    return program;
}

void ProgramManagerBase::Log(const char* kind, const std::string& name) {
    loads_.push_back(name);
    if (log_) log_->push_back(std::string(kind) + " " + name);
}

bool ProgramManagerBase::TakeFailure(const std::string& name) {
    auto it = failNext_.find(name);
    if (it == failNext_.end()) return false;
    // Erasing the name makes the failure happen once; since the names form a set, asking twice
    // before a load still fails only one load.
    failNext_.erase(it);
    return true;
}

void VertexProgramManager::RegisterBuiltInPrograms(std::string_view set, std::string_view text) {
    Register(VertexSets(), set, text);
}

const std::string* VertexProgramManager::FindBuiltInSet(std::string_view set) { return Find(VertexSets(), set); }

uint32_t VertexProgramManager::GetRegistrationCount() { return VertexSets().registrations.load(); }

int32_t VertexProgramManager::LoadProgram(GpuProgram*& out, RenderKernel* kernel, int32_t code, int32_t flags,
                                          std::string_view name, std::string_view set) {
    (void)kernel;
    (void)code;
    (void)flags;
    const std::string key(name);
    // Logged before any check, so that failed loads appear in the record as well.
    Log("vertex", key);
    if (TakeFailure(key)) return 1;
    const std::string* text = FindBuiltInSet(set);
    // Code 2 means that the set or the program is absent, code 1 an injected failure. On success
    // the program keeps the text of the whole set, not just its own part.
    if (!text || !SetHasProgram(*text, name)) return 2;
    out = Share(key, *text);
    return 0;
}

void TextureCombinerManager::RegisterBuiltInPrograms(std::string_view name, std::string_view text) {
    Register(PixelPrograms(), name, text);
}

const std::string* TextureCombinerManager::FindBuiltInProgram(std::string_view name) {
    return Find(PixelPrograms(), name);
}

uint32_t TextureCombinerManager::GetRegistrationCount() { return PixelPrograms().registrations.load(); }

int32_t TextureCombinerManager::LoadProgram(GpuProgram*& out, RenderKernel* kernel, std::string_view name) {
    (void)kernel;
    const std::string key(name);
    Log("pixel", key);
    if (TakeFailure(key)) return 1;
    const std::string* text = FindBuiltInProgram(name);
    // A pixel program is registered under its own name, so finding the text is enough and no
    // "program" line is searched for.
    if (!text) return 2;
    out = Share(key, *text);
    return 0;
}

} // namespace Vex
