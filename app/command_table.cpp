/*
 * Describes each command as a row of data and runs a row in a fixed order: argument check, KUID
 * parse where the row asks for one, then the handler. A handler can therefore rely on the
 * argument, and on words.kuid in a KUID row, without checking again. Rows that need no argument
 * reach their handler directly and must look at the words themselves. Finding the row for a word
 * is left to whoever walks the table.
 */
#include "app/command_table.h"

#include "app/command_handlers.h"
#include "vex/base/ascii.h"

namespace {

using enum CommandArgument;

// Shared by the KUID rows and by "compresstexture", so a change of wording reaches them all.
constexpr const char* kMissingAssetId = "Missing AssetID parameter.";

// In the order in which the words are tested.
const CommandRow kCommandTable[] = {
    {"version", kNone, nullptr, RunVersion},
    {"installedversionlo", kNone, nullptr, RunInstalledVersionLo},
    {"installedversionhi", kNone, nullptr, RunInstalledVersionHi},
    {"installedbuildnumberlo", kNone, nullptr, RunInstalledBuildNumberLo},
    {"installedbuildnumberhi", kNone, nullptr, RunInstalledBuildNumberHi},
    {"echo", kNone, nullptr, RunEcho},
    {"installedversion", kNone, nullptr, RunInstalledVersion},
    {"installedbuildnumber", kNone, nullptr, RunInstalledBuildNumber},
    {"setlanguage", kRequired, "Missing input langauge id parameter.", RunSetLanguage},
    {"installcdp", kRequired, "Missing input filepath parameter.", RunInstallCdp},
    {"installfrompath", kRequired, "Missing input path parameter.", RunInstallFromPath},
    {"importconsists", kRequired, "Missing input path parameter.", RunImportConsists},
    {"edit", kKuid, kMissingAssetId, RunEdit},
    {"printconfig", kKuid, kMissingAssetId, RunPrintConfig},
    {"compile", kRequired, "Invalid file path.", RunCompile},
    {"encrypt", kRequired, "Invalid file path.", RunEncrypt},
    {"listbuilds", kRequired, "Missing path parameter.", RunListBuilds},
    {"commit", kKuid, kMissingAssetId, RunCommit},
    {"revert", kKuid, kMissingAssetId, RunRevert},
    {"delete", kKuid, kMissingAssetId, RunDelete},
    {"generatekuid", kNone, nullptr, RunGenerateKuid},
    {"repairdatabase", kNone, nullptr, RunRepairDatabase},
    {"compresstexture", kRequired, kMissingAssetId, RunCompressTexture},
    {"authors", kNone, nullptr, RunAuthors},
    {"searchbycategory", kNone, nullptr, RunSearchByCategory},
    {"status", kKuid, kMissingAssetId, RunStatus},
    {"validate", kKuid, kMissingAssetId, RunValidate},
    {"createcdp", kRequired, "Missing output path parameter.", RunCreateCdp},
    {"dlsparse", kRequired, "Missing CDP filepath.", RunDlsParse},
    {"dlsdeleteall", kNone, nullptr, RunDlsDeleteAll},
    {"backupkeywords", kNone, nullptr, RunBackupKeywords},
    {"importkeywords", kNone, nullptr, RunImportKeywords},
};

} // namespace

int32_t CommandWords::Fail(const char* text) const {
    log.AddMessage(3, KorvalPropertyRef(), Vex::PString(text));
    return -1;
}

// The span points at a constant array with static storage, so it stays valid after the call.
std::span<const CommandRow> GetCommandTable() { return kCommandTable; }

int32_t RunCommandRow(const CommandRow& row, CommandWords& words) {
    // Rows with kNone have a null missingText; testing the kind first keeps that null from
    // reaching Fail. For "delete" without word 2 this logs the missing AssetID text and returns
    // -1, and RunDelete is not called.
    if (row.argument != kNone && !words.HasArgument()) return words.Fail(row.missingText);
    if (row.argument == kKuid) words.kuid = KUID::Parse(words.argument.c_str(), true);
    return row.handler(words);
}

bool HasExtension(std::string_view path, std::string_view extension) {
    // Leaves room for the dot and keeps the index below from wrapping round: "gs" with extension
    // "gs" would give 2 - 2 - 1 in an unsigned type. A bare ".gs" is long enough and passes.
    if (path.size() < extension.size() + 1) return false;
    if (path[path.size() - extension.size() - 1] != '.') return false;
    return Vex::AsciiEqualsNoCase(path.substr(path.size() - extension.size()), extension);
}
