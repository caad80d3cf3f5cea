/*
 * Settles the render mode from the option text at construction and leaves the process-wide set-up
 * to Init.
 */
#include "vex/core/os.h"

#include <csignal>

#include "vex/base/log.h"
#include "vex/base/options.h"
#include "vex/core/plugin.h"

namespace Vex {

OS::OS(std::string_view title, std::string_view optionText) : title_(title), optionText_(optionText) {
    nullRender_ = Options(optionText).Has("NullRender");
}

bool OS::Init() {
    // Tested first, so a forced failure leaves signal handling and the plug-in registry untouched.
    if (FailSeam("os-init")) return false;
    // A write to a closed pipe or socket now returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    Log::GetClient("Vex").OutputString("OS::Init> headless, %s display", nullRender_ ? "null (NullRender)" : "null (hidden window)");
    PluginSystem::Gather();
    return true;
}

} // namespace Vex
