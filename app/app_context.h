#pragma once
// The application record built at start-up and handed to every command.
namespace Vex {
class ResourceSystem;
class RenderKernel;
class OS;
} // namespace Vex

struct AppContext {
    Vex::ResourceSystem* resourceSystem = nullptr;
    Vex::RenderKernel* renderKernel = nullptr;
    Vex::OS* os = nullptr;
    void* reserved[3] = {nullptr, nullptr, nullptr};
};
