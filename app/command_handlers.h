#pragma once
// The handlers of the command table, grouped by the subsystem that does their work. Each
// receives its words after the table's argument check and returns the exit code.
#include <cstdint>

#include "app/command_table.h"

// handlers_shell.cpp: answers of the program itself.
int32_t RunVersion(CommandWords& c);
int32_t RunInstalledVersionLo(CommandWords& c);
int32_t RunInstalledVersionHi(CommandWords& c);
int32_t RunInstalledBuildNumberLo(CommandWords& c);
int32_t RunInstalledBuildNumberHi(CommandWords& c);
int32_t RunInstalledVersion(CommandWords& c);
int32_t RunInstalledBuildNumber(CommandWords& c);
int32_t RunEcho(CommandWords& c);

// handlers_assetdb.cpp: the asset database and the work that stands on it.
int32_t RunSetLanguage(CommandWords& c);
int32_t RunInstallCdp(CommandWords& c);
int32_t RunInstallFromPath(CommandWords& c);
int32_t RunImportConsists(CommandWords& c);
int32_t RunEdit(CommandWords& c);
int32_t RunPrintConfig(CommandWords& c);
int32_t RunListBuilds(CommandWords& c);
int32_t RunCommit(CommandWords& c);
int32_t RunRevert(CommandWords& c);
int32_t RunDelete(CommandWords& c);
int32_t RunGenerateKuid(CommandWords& c);
int32_t RunRepairDatabase(CommandWords& c);
int32_t RunAuthors(CommandWords& c);
int32_t RunSearchByCategory(CommandWords& c);
int32_t RunStatus(CommandWords& c);
int32_t RunValidate(CommandWords& c);
int32_t RunCreateCdp(CommandWords& c);
int32_t RunDlsParse(CommandWords& c);
int32_t RunDlsDeleteAll(CommandWords& c);
int32_t RunBackupKeywords(CommandWords& c);
int32_t RunImportKeywords(CommandWords& c);

// The line "generatekuid" writes: user id signed, content id and version unsigned.
Vex::String FormatGeneratedKuid(const KUID& kuid);

// handlers_script.cpp: the script compiler and the script cipher.
int32_t RunCompile(CommandWords& c);
int32_t RunEncrypt(CommandWords& c);

// handlers_media.cpp: the texture converter.
int32_t RunCompressTexture(CommandWords& c);
