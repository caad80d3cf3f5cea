#pragma once
// A content root holding the built program and the project's sample data folder.
#include <string>

#include "vex/testing/content_root.h"

class KorvalRoot : public Vex::Testing::ContentRoot {
public:
    KorvalRoot() {
        InstallProgram(KORVAL_PROGRAM, "KorvalUtil");
        CopyFolder(std::string(KORVAL_SOURCE_DIR) + "/KexData", "bin/KexData");
    }
};
