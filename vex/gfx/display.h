#pragma once
// The null display. It draws nothing: it answers capability queries, keeps every state it is
// given so that getters read it back, makes texture-stage states and static buffers, owns the
// GPU program managers and, when recording is on, appends one line per call to its call record.
// Packed colours are converted to its own order (the null display keeps them as they are).
//
// Default answers: capabilities 1, 14, 18 and 26, four texture stages. VEX_DISPLAY_CAPS
// (for example "1,14,18;stages=2") replaces them when a display is made.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

// A 4x4 float matrix stored by columns.
using DisplayMatrix = std::array<float, 16>;
constexpr DisplayMatrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// An RGBA colour or a four-float program constant.
using DisplayColor = std::array<float, 4>;

// A static vertex or index buffer of the null display: bytes on the CPU, counted.
class DisplayBuffer : public ReferenceCount {
public:
    explicit DisplayBuffer(uint32_t bytes) : bytes_(bytes) {}
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class GpuProgram;
class Texture;
class VertexType;
class VertexProgramManager;
class TextureCombinerManager;

// One argument of a texture-stage set: a flag byte and two engine codes.
struct TexArg {
    uint8_t flag = 0;
    int32_t a = 0;
    int32_t b = 0;
    bool operator==(const TexArg&) const = default;
};

// The colour or alpha half of a texture-stage state: four engine codes (stage, second code,
// mode, function) and four arguments.
struct TextureArgs {
    int32_t stage = 0;
    int32_t second = 0;
    int32_t mode = 0;
    int32_t function = 0;
    std::array<TexArg, 4> args{};
    bool operator==(const TextureArgs&) const = default;
};

// A texture-stage state made by a display; released through the display that made it.
struct StageState {
    uint32_t id = 0;
    int32_t stage = 0;
    TextureArgs colour;
    TextureArgs alpha;
};

class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Capabilities and texture stages.
    bool GetCapability(int32_t id) const { return capabilities_.count(id) != 0; }
    void SetCapability(int32_t id, bool on);
    uint32_t GetNumTextureStages() const { return stages_; }
    void SetNumTextureStages(uint32_t stages) { stages_ = stages; }
    // Applies a "1,14,18;stages=2" text: the listed capabilities replace all others; an
    // optional "stages=N" sets the stage count. False (nothing changed) on a malformed text.
    bool ApplyCapabilityText(std::string_view text);

    void ConvertColorArray(uint32_t* colours, uint32_t count) const {
        (void)colours;
        (void)count;
    }
    uint32_t GetDefaultVertexColor() const { return 0xFFFFFFFFu; }
    // The frame being drawn; the scene advances it once per frame (0 before the first).
    uint32_t GetFrameNumber() const { return frameNumber_; }
    void SetFrameNumber(uint32_t frame) { frameNumber_ = frame; }
    void AdvanceFrame() { ++frameNumber_; }

    // A new buffer (one reference for the caller), or null when creation is made to fail.
    DisplayBuffer* CreateStaticBuffer(uint32_t bytes) { return failCreate_ ? nullptr : new DisplayBuffer(bytes); }
    // The buffer loader: copies the bytes into the buffer; false when uploads are made to fail
    // or the bytes do not fit.
    bool LoadBuffer(DisplayBuffer* buffer, const void* src, uint32_t bytes) {
        if (failLoad_ || !buffer || bytes > buffer->Bytes().size()) return false;
        if (bytes) std::memcpy(buffer->Bytes().data(), src, bytes);
        return true;
    }
    // Test seams: make buffer creation or uploads fail.
    void SetBufferFailures(bool create, bool load) {
        failCreate_ = create;
        failLoad_ = load;
    }

    // GPU program managers; tests may remove them (null afterwards).
    VertexProgramManager* GetVertexProgramManager() { return vertexPrograms_.get(); }
    TextureCombinerManager* GetPixelProgramManager() { return pixelPrograms_.get(); }
    void RemoveProgramManagers();
    // Every program load through the two managers, in order ("vertex <name>", "pixel <name>").
    const std::vector<std::string>& GetProgramLoads() const { return programLoads_; }

    // Texture-stage states. Make answers null on failure; tests can make the n-th make from
    // now fail (1 = the next one).
    StageState* CreateStageState(int32_t stage, const TextureArgs& colour, const TextureArgs& alpha);
    void ApplyStageState(const StageState* state);
    void ResetStage(int32_t stage);
    void ReleaseStageState(StageState* state);
    void FailStageStateMake(uint32_t nth) { failStageMake_ = nth; }
    // Expires when the display is destroyed; holders of its states check it before releasing
    // them through the display.
    std::weak_ptr<const void> GetLifetime() const { return lifetime_; }
    size_t GetLiveStageStates() const { return liveStates_; }

    // Fixed-function states.
    int32_t GetFogMode() const { return fogMode_; }
    void SetFogMode(int32_t mode);
    int32_t GetCullMode() const { return cullMode_; }
    void SetCullMode(int32_t mode);
    bool GetBlendEnable() const { return blendEnable_; }
    void SetBlendEnable(bool on);
    void GetBlendFactors(int32_t& source, int32_t& destination) const;
    void SetBlendFactors(int32_t source, int32_t destination);
    bool GetAlphaTest() const { return alphaTest_; }
    void SetAlphaTest(bool on);
    bool GetDepthWrite() const { return depthWrite_; }
    void SetDepthWrite(bool on);
    int32_t GetColorMaterial() const { return colorMaterial_; }
    void SetColorMaterial(int32_t mode);
    void SetObjectTransform(const DisplayMatrix& transform);
    // The world matrix of the next draw (recorded as "SetWorldMatrix").
    void SetWorldMatrix(const DisplayMatrix& matrix);
    const DisplayMatrix& GetWorldMatrix() const { return worldMatrix_; }
    // Binds a texture to a stage; null tells the display the stage has no texture.
    void SetTexture(int32_t stage, const Texture* texture);
    const Texture* GetTexture(int32_t stage) const;
    void SetTextureMatrix(int32_t stage, const DisplayMatrix& matrix);
    void ClearTextureMatrix(int32_t stage);
    // The flag the one-texture-no-alpha chunks read: whether software skinning of shared
    // chunks is asked for.
    bool GetSharedSkinningFlag() const { return sharedSkinning_; }
    void SetSharedSkinningFlag(bool on) { sharedSkinning_ = on; }

    // Per-stage constant colour and texture-coordinate generation (mode, value).
    void SetStageConstantColor(int32_t stage, const DisplayColor& colour);
    void SetTexCoordGeneration(int32_t stage, int32_t mode, int32_t value);
    // Binds the display's own stand-in texture to a stage that has no texture of its own
    // (the environment stage when no provider gives one).
    void SetStageFallbackTexture(int32_t stage);
    // Prepares a matrix for use as a texture matrix (the null display keeps it as it is).
    void PrepareTextureMatrix(DisplayMatrix& matrix);
    const DisplayColor& GetGlobalAmbient() const { return globalAmbient_; }
    void SetGlobalAmbient(const DisplayColor& colour) { globalAmbient_ = colour; }

    // GPU program use: a constant (vertex local or pixel register) of a program, binding and
    // unbinding a pixel program.
    void SetProgramConstant(GpuProgram* program, int32_t index, const DisplayColor& value);
    void BindPixelProgram(GpuProgram* program);
    void UnbindPixelProgram(GpuProgram* program);

    // Vertex-type registration.
    void RegisterVertexType(VertexType* type, int32_t a, int32_t b);

    // The call record: off by default; every call above appends one line while it is on.
    void SetRecording(bool on) { recording_ = on; }
    void Record(std::string line);
    const std::vector<std::string>& GetRecord() const { return record_; }
    void ClearRecord() { record_.clear(); }

private:
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
    std::set<int32_t> capabilities_{1, 14, 18, 26};
    uint32_t stages_ = 4;
    bool failCreate_ = false;
    bool failLoad_ = false;
    std::vector<std::string> programLoads_;
    std::unique_ptr<VertexProgramManager> vertexPrograms_;
    std::unique_ptr<TextureCombinerManager> pixelPrograms_;
    uint32_t failStageMake_ = 0;
    uint32_t nextStateId_ = 1;
    size_t liveStates_ = 0;
    int32_t fogMode_ = 1;
    int32_t cullMode_ = 1;
    bool blendEnable_ = false;
    int32_t blendSource_ = 1;
    int32_t blendDestination_ = 0;
    bool alphaTest_ = false;
    bool depthWrite_ = true;
    int32_t colorMaterial_ = 0;
    bool sharedSkinning_ = false;
    DisplayColor globalAmbient_{0, 0, 0, 1};
    std::array<const Texture*, 8> textures_{};
    uint32_t frameNumber_ = 0;
    DisplayMatrix worldMatrix_ = kIdentityMatrix;
    bool recording_ = false;
    std::vector<std::string> record_;
};

} // namespace Vex
