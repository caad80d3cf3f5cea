/*
 * Keeps the whole help text as one constant string and hands out a pointer to it. The compiler
 * joins the adjacent literals, so nothing is built, copied or freed at run time. The text is
 * written by hand and does not read the command table, so a change to a command's word or
 * arguments has to be made here as well.
 */
#include "app/dispatcher.h"

// The text that "help" (or no command at all) prints. Its wording, spelling, padding and
// tabs are part of what users and scripts see, so they stay exactly as they are.
namespace {

const char kHelpText[] =
    "Welcome to the Korval Util Tool!\n"
    "This is a simple command line tool to perform several content management functions to install/delete/modify assets.\n"
    "----------------------------------------------------------\n"
    "KorvalUtil help - Display this help text.\n"
    "KorvalUtil version - Display the KorvalUtil build version.\n"
    "KorvalUtil echo <text> - Echo the supplied text.\n"
    "KorvalUtil setlanguage <langCode> - Set the Korval language to the language code supplied (eg. US, FR, RU, etc).\n"
    "KorvalUtil installCDP <PATH> - Install an asset from a CDP file.\n"
    "KorvalUtil installfrompath <PATH> - Install an asset from a directory.\n"
    "KorvalUtil edit <KUID> - Open an asset for editing.\n"
    "KorvalUtil printconfig <KUID> - Print a config file to stdout.\n"
    "KorvalUtil backupkeywords - Backup all the keywords of your assets.\n"
    "KorvalUtil importkeywords - Import keywords into the Korval Asset Database.\n"
    "KorvalUtil commit <KUID> - Commit any edits that have been made to the specified asset.\n"
    "KorvalUtil revert <KUID> - Discard any edits that have been made to the specified asset.\n"
    "KorvalUtil delete <KUID> - Delete the specified asset from disk.\n"
    "KorvalUtil generateKUID - Generate a new KUID number in the local user's KUID range.\n"
    "KorvalUtil createCDP <Output Filename.cdp> <kuid1> <kuid2> <kuidX> ... - Export assets to a CDP file.\n"
    "KorvalUtil repairdatabase - Repairs the Korval Asset Database.\n"
    "KorvalUtil authors - List of all the authorIDs that have content in the game.\n"
    "KorvalUtil searchbycategory [-a] <CatgoryList>  - List all the local assets with a category set in this format, "
    "\"CMP;MESH|BD;-ACTV|VE|SCEN\". Use the -a parameter if you want to search the download station as well.\n"
    "KorvalUtil importconsists <PATH> - Import an old style Terravue consist list, creating consist assets for any unknown entries.\n"
    "KorvalUtil status <KUID> - Print the status of the specified asset.\n"
    "\tThis will output <KUID> : <Flags> : <category> : <username> where flags are a series of letters with case "
    "indicating boolean state. (Capital letters are flagged true and lowercase are flagged false.)\n"
    "\tEe - The asset is open for edit.\n"
    "\tIi - The asset is installed locally.\n"
    "\tAa - The asset is archived.\n"
    "\tDd - The asset is on the download station.\n"
    "\tLl - The asset is locally modified.\n"
    "\tMm - The asset has missing dependencies.\n"
    "\tFf - The asset is faulty.\n"
    "KorvalUtil validate <KUID> - Perform validation and display any errors or warnings relating to this asset.\n"
    "KorvalUtil compile <PATH> - Compile a script file.\n"
    "\t<-d>       Display darududodu documentation.\n"
    "\t<-s>       Silent mode.\n"
    "\t<-bPATH>   Specify a filepath for the compile log.\n"
    "\t<-pPATH>   Specify the output directory.\n"
    "\t<-oPATH>   Specify the output library filename.\n"
    "\t<PATH>     Input source file.\n"
    "\t<-iPATH>   Additional include path.\n"
    "KorvalUtil encrypt <PATH> - Encrypt a script file (gs --> gse).\n"
    "KorvalUtil listbuilds <PATH> - Print the list of installed build numbers to a file\n"
    "KorvalUtil @<file.txt> - Batch-execute a series of commands from the specified text file (every argument must "
    "be between double quotes.) Every line of that text file will be processed like a separate call to KorvalUtil.\n";

} // namespace

// The array has static storage, so the pointer stays valid until the process ends and is the same
// on each call. The caller must neither free it nor write through it.
const char* GetHelpText() { return kHelpText; }
