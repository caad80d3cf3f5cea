#include "media/convert_folder_textures.h"

// The texture conversion is not part of the program yet: it converts nothing and answers
// failure, without an entry of its own.
int32_t ConvertFolderTextures(const Vex::PString& /*rootName*/, const char* /*folderPath*/,
                              ResultsLog& /*log*/) {
    return 0;
}
