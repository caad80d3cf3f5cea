#include "content/error_handler.h"

namespace KexLib {

namespace {
ErrorHandler* g_instance = nullptr;
}

void ErrorHandler::Create() {
    if (!g_instance) g_instance = new ErrorHandler;
}

void ErrorHandler::Destroy() {
    delete g_instance;
    g_instance = nullptr;
}

ErrorHandler* ErrorHandler::Instance() { return g_instance; }

} // namespace KexLib
