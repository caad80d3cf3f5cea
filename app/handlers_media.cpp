// The command of the texture converter.
#include <string>

#include "app/command_handlers.h"
#include "app/command_paths.h"
#include "media/texture/convert_folder_textures.h"
#include "vex/base/pstring.h"
#include "vex/sys/process.h"

int32_t RunCompressTexture(CommandWords& c) {
    // An unreadable current folder is passed on as an empty string and does not end the command.
    const std::string folder =
        TextureCommandFolder(Vex::GetCurrentFolder().value_or(std::string()), c.argument.View());
    // Only a result of 2 gives exit code 0; any other becomes -1.
    return ConvertFolderTextures(Vex::PString(), folder.c_str(), c.log) == 2 ? 0 : -1;
}
