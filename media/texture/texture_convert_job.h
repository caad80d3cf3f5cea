#pragma once
// One texture conversion: a description N.texture.txt is compiled into N.texture beside it
// by three steps on the job's call chain: LoadSource on the main thread, WriteOutput (the
// compression and the write) on a worker, Release on the main thread. While the job runs the
// description is named N.convert-tex.txt, the name under which the resource system makes a
// CompressAsciiResource of it. Every problem becomes an entry of the caller's results log
// and clears the job's success flag.
#include <atomic>
#include <cstdint>

#include "core/threads/worker_call_chain.h"
#include "vex/base/options.h"
#include "vex/base/path.h"
#include "vex/base/pstring.h"

class CompressAsciiResource;
class ResultsLog;
namespace Vex {
class ResourceDatabase;
class Resource;
} // namespace Vex

class QDBTextureConvertFileRPC {
public:
    // The fixed options of every conversion.
    static constexpr const char* kOptions = "-Automip=none -Compression=auto";
    // The extension a description carries while it is converted.
    static constexpr const char* kTemporaryExtension = "convert-tex.txt";

    enum class Step { LoadSource, WriteOutput, Release, Compress };
    // Test seam: called when a step begins (entering) and ends; may throw. Unset, nothing.
    using StepProbe = void (*)(Step step, bool entering);
    static void SetStepProbe(StepProbe probe);

    QDBTextureConvertFileRPC();
    ~QDBTextureConvertFileRPC();
    QDBTextureConvertFileRPC(const QDBTextureConvertFileRPC&) = delete;
    QDBTextureConvertFileRPC& operator=(const QDBTextureConvertFileRPC&) = delete;

    // Fills the job, prepares it, queues the three steps and starts the chain; returns at
    // once. The log must outlive the job.
    void Start(const Vex::PString& archiveName, const char* sourcePath, ResultsLog& log);

    void LoadSource(uintptr_t);
    void WriteOutput(uintptr_t);
    void Release(uintptr_t);

    KorvalWorkerCallChain& GetChain() { return chain_; }
    bool Succeeded() const { return success_.load(std::memory_order_acquire); }

private:
    void Prepare();
    void Report(int32_t severity, const char* text, bool withFile, const std::string& file, bool withArchive);

    Vex::PString archiveName_;
    Vex::PString outputRoot_;       // the root of the path as the caller gave it
    Vex::FilePath sourcePath_;
    ResultsLog* log_ = nullptr;
    std::atomic<bool> success_{true};
    KorvalWorkerCallChain chain_;
    Vex::ResourceDatabase* database_ = nullptr;
    Vex::Resource* resource_ = nullptr;
    CompressAsciiResource* texture_ = nullptr;  // resource_ as the compressing type, or null
    bool prepared_ = false;         // the description has a root to be looked up in
    bool loaded_ = false;
    bool temporaryName_ = false;
    Vex::FilePath temporaryPath_;
    Vex::FilePath descriptionPath_;
    Vex::FilePath outputPath_;
    Vex::Options options_;
};

// True when the path (inside the root, or on disk without one) names a folder: a folder is
// never deleted in place of a compiled texture.
bool IsFolderAt(const Vex::PString& root, const char* path);

// The asset database's switch that asks for no hardware acceleration (cleared at start).
void SetTextureAccelerationOff(bool off);
bool IsTextureAccelerationOff();
