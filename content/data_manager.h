#pragma once
// The content library's process-wide data manager. This is the least start-up needs: it
// holds the data folder and fails to start when the folder is missing or one of its entries
// cannot be opened as a file. The kind schema, message tables and personal details come with
// the full data manager.
#include "core/app_context.h"
#include "vex/base/string.h"

namespace KexLib {

class DataManager {
public:
    // Creates the instance on the data folder; false when it cannot start.
    static bool CreateInstance(const char* dataFolder, const char* text);
    static void Destroy();
    static DataManager* Instance();

    bool AttachApplication(AppContext& app);
    void RegisterKorvalBumpVertexType();
    void UnregisterKorvalBumpVertexType();
    const Vex::String& GetDataFolder() const { return dataFolder_; }

private:
    bool Init(const char* dataFolder);
    Vex::String dataFolder_;
    AppContext* app_ = nullptr;
};

} // namespace KexLib
