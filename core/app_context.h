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
    void* sceneExtra = nullptr;   // the scene object; this program has none
    void* unused = nullptr;
    Vex::OS* os = nullptr;
    void* viewport = nullptr;     // this program never has one
};
