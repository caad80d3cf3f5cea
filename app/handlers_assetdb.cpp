// The commands of the asset database and of the work that stands on it.
#include <cstdio>
#include <memory>
#include <string>

#include "app/asset_commands.h"
#include "app/command_handlers.h"
#include "app/command_paths.h"
#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
#include "assetdb/database_settings.h"
#include "assetdb/kuid_generator.h"
#include "assetdb/package_install.h"
#include "assetdb/packages/asset_packing.h"
#include "assetdb/packages/cdp_package.h"
#include "core/files/file_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/atomic_file.h"

// The code is matched without regard to case, and the argument, not the table entry, is what gets
// stored: "FR" is saved as fr. The whole text has to match, so "usa" or "fr " falls through the
// loop and ends as an unknown code.
int32_t RunSetLanguage(CommandWords& c) {
    static const char* const kLanguages[] = {"US", "UK", "CN", "CZ", "NL", "FR", "DE",
                                             "IT", "KR", "PL", "RU", "ES", "HU"};
    for (const char* language : kLanguages) {
        if (Vex::_stricmp(c.argument.c_str(), language) != 0) continue;
        // Stored in lower case, waiting for the lock.
        return TrySetDatabaseSetting("internet", "language", c.argument.c_str(), 0) ? 0 : -1;
    }
    return c.Fail("Unknown language code.");
}

int32_t RunInstallCdp(CommandWords& c) {
    const std::string path = ResolveCommandPath(c.argument.View());
    bool flag = false;
    // A result of 0 counts as a failure just as a negative one does, so the exit code is -1 for
    // both.
    return InstallPackageFile(path.c_str(), c.log, 2, flag) > 0 ? 0 : -1;
}

int32_t RunInstallFromPath(CommandWords& c) {
    const std::string path = ResolveCommandPath(c.argument.View());
    // A source inside the working folders would be deleted by its own install.
    if (!FileExistsAt(Vex::PString(), path.c_str()) || IsInsideWorkingFolders(path.c_str()))
        return c.Fail("Invalid input path.");
    bool flag = false;
    return InstallFromFolderTree(path.c_str(), c.log, 0, flag) > 0 ? 0 : -1;
}

int32_t RunImportConsists(CommandWords& c) {
    return ImportConsistsCommand(ResolveCommandPath(c.argument.View()).c_str(), c.log);
}

int32_t RunEdit(CommandWords& c) { return EditAssetCommand(c.kuid, c.log); }

int32_t RunPrintConfig(CommandWords& c) {
    ACSChunkRef config;
    GetAssetConfig(config, c.kuid);
    // An empty config is the one test made here, so an asset without a config and an unknown KUID
    // get the same entry. The test comes before the first marker line, so that a failed call
    // leaves standard output empty.
    if (config.IsEmpty()) {
        KorvalPropertyRef context;
        context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), c.kuid));
        c.log.AddMessage(3, context, Vex::PString("Asset is not local."));
        return -1;
    }
    const Vex::PString tag = c.kuid.ToTagText();
    std::fprintf(stdout, "+ Start of %s dump\n", tag.c_str());
    PrintSoup(config);
    std::fprintf(stdout, "+ End of %s dump\n", tag.c_str());
    std::fflush(stdout);
    return 0;
}

int32_t RunListBuilds(CommandWords& c) {
    // The file is replaced as a whole; any old content goes.
    Vex::String builds;
    ListProductBuilds(builds);
    // The build list is a single line, so this line feed is the only one in the file. It is added
    // first because the write takes the text in one piece.
    builds.push_back('\n');
    if (!Vex::WriteWholeFile(ResolveCommandPath(c.argument.View()), builds.data(), builds.size()))
        return c.Fail("Failed to open output file.");
    return 0;
}

int32_t RunCommit(CommandWords& c) {
    QDBAssetHandle handle;
    OpenAsset(handle, c.kuid, true, nullptr);
    bool editingCopyLeft = false;
    return QDBCommitAssetEdits(handle, 0, c.log, editingCopyLeft) ? 0 : -1;
}

int32_t RunRevert(CommandWords& c) {
    QDBAssetHandle handle;
    OpenAsset(handle, c.kuid, false, nullptr);
    return RevertAsset(handle, nullptr) ? 0 : -1;
}

int32_t RunDelete(CommandWords& c) { return QDBDeleteAsset(c.kuid, true, nullptr) ? 0 : -1; }

// The user id keeps its sign while the other two numbers are printed as unsigned 32-bit values, so
// KUID(7, -1, -2) gives <KUID2:7:4294967295:4294967294>. The casts make both arguments fit %u.
Vex::String FormatGeneratedKuid(const KUID& kuid) {
    return Vex::String::Format("<KUID2:%d:%u:%u>\n", kuid.userId, static_cast<unsigned>(kuid.contentId),
                               static_cast<unsigned>(kuid.version));
}

int32_t RunGenerateKuid(CommandWords&) {
    const KUID kuid = GenerateKuid();
    // The answer is written whatever it is; the exit code tells a null KUID apart.
    std::fputs(FormatGeneratedKuid(kuid).c_str(), stdout);
    return kuid.IsNull() ? -1 : 0;
}

int32_t RunRepairDatabase(CommandWords& c) {
    // A missing or unrecognised argument is no error and keeps level 100; "extended" raises it to
    // 150 and "patcher" lowers it to 50.
    int32_t level = 100;
    if (c.argument.View() == "extended") level = 150;
    else if (c.argument.View() == "patcher") level = 50;
    return RepairDatabaseCommand(level, c.log);
}

int32_t RunAuthors(CommandWords& c) { return ListAuthorsCommand(c.log); }

int32_t RunSearchByCategory(CommandWords& c) {
    // The argument arrives lower-cased, so -A works too. Both branches upper-case their list,
    // since one comes as typed and the other lower-cased: cmp;mesh is searched as CMP;MESH.
    if (c.argument.View() == "-a") {
        // The list follows as word 3, as given.
        const char* list = c.Word(3);
        if (*list == '\0') return c.Fail("Missing category parameter.");
        return SearchByCategoryCommand(Vex::AsciiUppered(list).c_str(), true, c.log);
    }
    return SearchByCategoryCommand(Vex::AsciiUppered(c.argument.View()).c_str(), false, c.log);
}

int32_t RunStatus(CommandWords& c) { return PrintAssetStatus(c.kuid, c.log) ? 0 : -1; }

int32_t RunValidate(CommandWords& c) { return ValidateAssetCommand(c.kuid, c.log) ? 0 : -1; }

int32_t RunCreateCdp(CommandWords& c) {
    // The output name and the KUIDs are used as given, not lower-cased.
    const char* output = c.Word(2);
    if (!HasExtension(output, "cdp")) return c.Fail("The output filename must have a .cdp extension.");

    CdpPackage package;
    // Words 0 to 2 are the program, the command and the output name. With no KUID after them the
    // loop does nothing, and an empty package is saved with exit code 0.
    for (int i = 3; i < c.argc; ++i) {
        // These KUIDs are parsed leniently, unlike every other KUID argument.
        const KUID kuid = KUID::Parse(c.Word(i), false);
        if (kuid.IsNull()) return c.Fail("Invalid AssetID.");
        // Stops at the first asset that is not installed; nothing is saved then.
        QDBAssetInfo info;
        if (!GetAssetInfo(kuid, info, kInfoAll) || !info.exists || !(info.locationBits & kInfoLocInstalled)) {
            KorvalPropertyRef context;
            context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), kuid));
            c.log.AddMessage(3, context, Vex::PString("Asset is not local."));
            return -1;
        }
        // An entry that could not be made or added is left out; PackAsset has logged why.
        ACSChunkRef entry;
        PackAsset(entry, kuid, c.log, kPackCompressLzss | kPackRemoveGeneratedTextures);
        Vex::String ignored;
        AddAssetToPackage(ignored, package, entry);
    }
    // Saving waits until the loop is done, so the early returns above never reach it. A non-empty
    // text means failure and goes to standard error, not to the log.
    const Vex::String error = SavePackage(package, ResolveCommandPath(output).c_str());
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    return 0;
}

// Word 2 is read directly, so the path keeps the case it was typed in, whereas the handlers that
// use c.argument get it lower-cased.
int32_t RunDlsParse(CommandWords& c) {
    return DlsParse(ResolveCommandPath(c.Word(2)).c_str(), c.log) ? 0 : -1;
}

int32_t RunDlsDeleteAll(CommandWords& c) { return DlsDeleteAll(c.log) ? 0 : -1; }

int32_t RunBackupKeywords(CommandWords& c) {
    // The default name keeps its capitals, while a given name arrives lower-cased: MyWords.DAT is
    // written as mywords.dat.
    const std::string name = c.HasArgument() ? std::string(c.argument.View()) : std::string("KeywordsBackup.dat");
    return BackupKeywords("", ResolveCommandPath(name).c_str(), "txt") ? 0 : -1;
}

int32_t RunImportKeywords(CommandWords&) {
    return ImportKeywords(GetDataPath(), "KeywordsDump.dat", "txt") ? 0 : -1;
}
