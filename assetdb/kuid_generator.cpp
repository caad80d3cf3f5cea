#include "assetdb/kuid_generator.h"

namespace {
Vex::String& UserFolder() {
    static Vex::String* folder = new Vex::String;
    return *folder;
}
} // namespace

void SetKuidUserFolder(const Vex::String& folder) { UserFolder() = folder; }
void InitKuidGenerator(const Vex::String& folder) {
    SetKuidUserFolder(folder);
    LoadBaseKuid();
}
void LoadBaseKuid() {}
const Vex::String& GetKuidUserFolder() { return UserFolder(); }

// Stand-in: see the header.
KUID GenerateKuid() { return KUID::Null; }
