#pragma once
// GPU program managers of the null display. Programs are kept as the texts registered for
// them; nothing compiles or runs them. A vertex-program set text names its programs with
// lines "program <name>"; a pixel-program text declares its constant registers with lines
// "constant <register> <name> <x> <y> <z> <w>" in its header.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

class RenderKernel;

struct ProgramRegister {
    int32_t index = 0;
    std::string name;
    std::array<float, 4> value{};
};

class GpuProgram : public ReferenceCount {
public:
    GpuProgram(std::string_view name, std::string_view text);
    const std::string& GetName() const { return name_; }
    const std::string& GetText() const { return text_; }
    // The constant registers the program's header declares, in header order.
    const std::vector<ProgramRegister>& GetRegisters() const { return registers_; }
    const ProgramRegister* FindRegister(std::string_view name) const;
    // The constant registers that hold the bone matrices (three registers a matrix);
    // -1 and -1 when the program has none.
    void SetMatrixRange(int32_t first, int32_t last) {
        matrixFirst_ = first;
        matrixLast_ = last;
    }
    int32_t GetMatrixRangeFirst() const { return matrixFirst_; }
    int32_t GetMatrixRangeLast() const { return matrixLast_; }
    // The last value set for a constant index (vertex local or pixel register); false when
    // none was set.
    void SetConstant(int32_t index, const std::array<float, 4>& value) { constants_[index] = value; }
    bool GetConstant(int32_t index, std::array<float, 4>& value) const {
        auto it = constants_.find(index);
        if (it == constants_.end()) return false;
        value = it->second;
        return true;
    }

private:
    std::string name_;
    std::string text_;
    std::vector<ProgramRegister> registers_;
    int32_t matrixFirst_ = -1;
    int32_t matrixLast_ = -1;
    std::map<int32_t, std::array<float, 4>> constants_;
};

// Shared by both managers: per-manager load log and failure injection for tests.
class ProgramManagerBase {
public:
    // `log`, when given, receives "vertex <name>" / "pixel <name>" for every load, so that two
    // managers of one display share one ordered record.
    explicit ProgramManagerBase(std::vector<std::string>* log = nullptr) : log_(log) {}
    ~ProgramManagerBase();
    ProgramManagerBase(const ProgramManagerBase&) = delete;
    ProgramManagerBase& operator=(const ProgramManagerBase&) = delete;

    // Names loaded through this manager, in order (failed loads included).
    const std::vector<std::string>& GetLoadLog() const { return loads_; }
    // The next load of that name fails (once).
    void FailNextLoad(std::string_view name) { failNext_.insert(std::string(name)); }

protected:
    bool TakeFailure(const std::string& name);
    // The program already loaded under that name (a new reference), else one made from the
    // text and kept by the manager.
    GpuProgram* Share(const std::string& name, const std::string& text);
    std::map<std::string, GpuProgram*> loaded_;
    void Log(const char* kind, const std::string& name);
    std::vector<std::string> loads_;
    std::vector<std::string>* log_;
    std::set<std::string> failNext_;
};

class VertexProgramManager : public ProgramManagerBase {
public:
    using ProgramManagerBase::ProgramManagerBase;
    // Registers (or replaces) a vertex-program set text under its name.
    static void RegisterBuiltInPrograms(std::string_view set, std::string_view text);
    static const std::string* FindBuiltInSet(std::string_view set);
    // How many registrations were made in this process (tests compare before and after).
    static uint32_t GetRegistrationCount();

    // Loads program `name` of the registered set into `out` (a new reference; a name loaded
    // before gives the same program object); 0 on success, non-zero (and `out` untouched)
    // when the set or the program is not there.
    int32_t LoadProgram(GpuProgram*& out, RenderKernel* kernel, int32_t code, int32_t flags, std::string_view name,
                        std::string_view set);
};

class TextureCombinerManager : public ProgramManagerBase {
public:
    using ProgramManagerBase::ProgramManagerBase;
    static void RegisterBuiltInPrograms(std::string_view name, std::string_view text);
    static const std::string* FindBuiltInProgram(std::string_view name);
    static uint32_t GetRegistrationCount();

    int32_t LoadProgram(GpuProgram*& out, RenderKernel* kernel, std::string_view name);
};

} // namespace Vex
