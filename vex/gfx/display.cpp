/*
 * Stands in for graphics hardware by keeping render state in memory and, while recording is on,
 * adding a line of text for the rendering calls it receives. Setters with a stored value update it
 * before they add their line, and the lines keep the order of the calls. Capabilities and the
 * stage count can be replaced from text, which the constructor takes from the environment. Stage
 * states are heap objects handed to the caller, who returns them through ReleaseStageState.
 */
#include "vex/gfx/display.h"

#include <cstdio>
#include <cstdlib>

#include "vex/gfx/programs.h"
#include "vex/gfx/texture.h"

namespace Vex {

namespace {

// One record line from a format of this file's own.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char line[256];
    // Text beyond 255 characters is cut off, so long parts such as matrices are appended to the
    // result instead of being formatted here.
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

bool ParseNumber(std::string_view text, int32_t& out) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // check. Signs and spaces are refused as well.
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Written on success only; a failed parse leaves the caller's value alone.
    out = value;
    return true;
}

std::string MatrixText(const DisplayMatrix& m) {
    std::string text;
    for (size_t i = 0; i < m.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(m[i]);
    }
    return text;
}

} // namespace

// Both managers receive the address of the same programLoads_ member, so it must stay valid for as
// long as they use it.
Display::Display()
    : vertexPrograms_(std::make_unique<VertexProgramManager>(&programLoads_)),
      pixelPrograms_(std::make_unique<TextureCombinerManager>(&programLoads_)) {
    // The result is not needed: text that does not parse leaves the default capabilities and stage
    // count in place.
    if (const char* caps = std::getenv("VEX_DISPLAY_CAPS")) ApplyCapabilityText(caps);
}

// Defined here, after the program header is included, because destroying a unique_ptr needs the
// complete type.
Display::~Display() = default;

void Display::SetCapability(int32_t id, bool on) {
    if (on) capabilities_.insert(id);
    else capabilities_.erase(id);
}

// Reads a comma-separated list of ids with an optional stage count: "12,40;stages=4" gives the ids
// 12 and 40 and 4 stages. The ids replace the current set, and without the second part the stage
// count stays. Parsing works on local copies that are stored at the end, so a refused text changes
// nothing.
bool Display::ApplyCapabilityText(std::string_view text) {
    std::set<int32_t> caps;
    uint32_t stages = stages_;
    std::string_view list = text;
    const size_t semi = text.find(';');
    if (semi != std::string_view::npos) {
        list = text.substr(0, semi);
        std::string_view rest = text.substr(semi + 1);
        if (rest.substr(0, 7) != "stages=") return false;
        int32_t n = 0;
        // The number starts after the seven characters of the prefix. Values from 0 to 8 are
        // accepted, and an empty number is refused.
        if (!ParseNumber(rest.substr(7), n) || n > 8) return false;
        stages = static_cast<uint32_t>(n);
    }
    while (!list.empty()) {
        const size_t comma = list.find(',');
        int32_t id = 0;
        if (!ParseNumber(list.substr(0, comma), id)) return false;
        caps.insert(id);
        // The last id needs its own case: adding 1 to npos wraps to 0, which would keep the same
        // list and loop without end. A trailing comma leaves an empty list and is accepted, while
        // a leading one is refused as an empty number.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    capabilities_ = std::move(caps);
    stages_ = stages;
    return true;
}

void Display::RemoveProgramManagers() {
    vertexPrograms_.reset();
    pixelPrograms_.reset();
}

StageState* Display::CreateStageState(int32_t stage, const TextureArgs& colour, const TextureArgs& alpha) {
    // A countdown to one forced failure: 1 fails the next call, 3 lets two succeed and fails the
    // third. At 0 it is inactive.
    if (failStageMake_ > 0 && --failStageMake_ == 0) {
        Record(Format("CreateStageState %d failed", stage));
        return nullptr;
    }
    // The caller owns the state until it passes it to ReleaseStageState, which also brings the
    // live count back down. Ids come from a counter and are not reused after a release, so record
    // lines stay unambiguous.
    auto* state = new StageState{nextStateId_++, stage, colour, alpha};
    ++liveStates_;
    Record(Format("CreateStageState %d -> #%u", stage, state->id));
    return state;
}

void Display::ApplyStageState(const StageState* state) {
    // A null state is ignored without a record line.
    if (!state) return;
    Record(Format("ApplyStageState #%u stage %d", state->id, state->stage));
}

void Display::ResetStage(int32_t stage) { Record(Format("ResetStage %d", stage)); }

void Display::ReleaseStageState(StageState* state) {
    if (!state) return;
    // Recorded before the delete, because the line needs the id.
    Record(Format("ReleaseStageState #%u", state->id));
    --liveStates_;
    delete state;
}

void Display::SetFogMode(int32_t mode) {
    fogMode_ = mode;
    Record(Format("SetFogMode %d", mode));
}

void Display::SetCullMode(int32_t mode) {
    cullMode_ = mode;
    Record(Format("SetCullMode %d", mode));
}

void Display::SetBlendEnable(bool on) {
    blendEnable_ = on;
    Record(Format("SetBlendEnable %d", on ? 1 : 0));
}

void Display::GetBlendFactors(int32_t& source, int32_t& destination) const {
    source = blendSource_;
    destination = blendDestination_;
}

void Display::SetBlendFactors(int32_t source, int32_t destination) {
    blendSource_ = source;
    blendDestination_ = destination;
    Record(Format("SetBlendFactors %d %d", source, destination));
}

void Display::SetAlphaTest(bool on) {
    alphaTest_ = on;
    Record(Format("SetAlphaTest %d", on ? 1 : 0));
}

void Display::SetDepthWrite(bool on) {
    depthWrite_ = on;
    Record(Format("SetDepthWrite %d", on ? 1 : 0));
}

void Display::SetColorMaterial(int32_t mode) {
    colorMaterial_ = mode;
    Record(Format("SetColorMaterial %d", mode));
}

void Display::SetWorldMatrix(const DisplayMatrix& matrix) {
    worldMatrix_ = matrix;
    Record("SetWorldMatrix");
}

void Display::SetObjectTransform(const DisplayMatrix& transform) {
    // The transform goes into the record with its values but is not stored, unlike the world
    // matrix, which is stored and recorded by name alone.
    Record("SetObjectTransform " + MatrixText(transform));
}

void Display::SetTexture(int32_t stage, const Texture* texture) {
    // A stage outside the array is not stored, yet the call is still recorded. The pointer is kept
    // without ownership, so the texture has to outlive its binding.
    if (stage >= 0 && static_cast<size_t>(stage) < textures_.size()) textures_[static_cast<size_t>(stage)] = texture;
    Record(Format("SetTexture %d %s", stage, texture ? texture->GetName().c_str() : "none"));
}

const Texture* Display::GetTexture(int32_t stage) const {
    if (stage < 0 || static_cast<size_t>(stage) >= textures_.size()) return nullptr;
    return textures_[static_cast<size_t>(stage)];
}

void Display::SetTextureMatrix(int32_t stage, const DisplayMatrix& matrix) {
    // The matrix text is appended outside Format, which would cut it at its line limit.
    Record(Format("SetTextureMatrix %d ", stage) + MatrixText(matrix));
}

void Display::ClearTextureMatrix(int32_t stage) { Record(Format("ClearTextureMatrix %d", stage)); }

void Display::SetStageConstantColor(int32_t stage, const DisplayColor& c) {
    // The %g form drops trailing zeros, so a component of 0.5 appears as 0.5 and 1 as 1.
    Record(Format("SetStageConstantColor %d %g,%g,%g,%g", stage, c[0], c[1], c[2], c[3]));
}

void Display::SetTexCoordGeneration(int32_t stage, int32_t mode, int32_t value) {
    Record(Format("SetTexCoordGeneration %d %d %d", stage, mode, value));
}

void Display::SetStageFallbackTexture(int32_t stage) { Record(Format("SetStageFallbackTexture %d", stage)); }

// The matrix is recorded and left unchanged, although the reference would allow changing it.
void Display::PrepareTextureMatrix(DisplayMatrix& matrix) { Record("PrepareTextureMatrix " + MatrixText(matrix)); }

void Display::SetProgramConstant(GpuProgram* program, int32_t index, const DisplayColor& v) {
    // Without a program there is nothing to set, so neither a constant nor a line results. The
    // bind calls below differ: they accept null and record it as "none".
    if (!program) return;
    program->SetConstant(index, v);
    Record(Format("Constant %s %d %g,%g,%g,%g", program->GetName().c_str(), index, v[0], v[1], v[2], v[3]));
}

void Display::BindPixelProgram(GpuProgram* program) {
    Record(std::string("BindPixelProgram ") + (program ? program->GetName() : "none"));
}

void Display::UnbindPixelProgram(GpuProgram* program) {
    Record(std::string("UnbindPixelProgram ") + (program ? program->GetName() : "none"));
}

void Display::RegisterVertexType(VertexType* type, int32_t a, int32_t b) {
    (void)type;
    Record(Format("RegisterVertexType %d %d", a, b));
}

void Display::Record(std::string line) {
    // Callers build their text whether or not recording is on; it is dropped here when it is off.
    if (recording_) record_.push_back(std::move(line));
}

} // namespace Vex
