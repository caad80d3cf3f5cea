#pragma once
// Process-wide values shared by the asset database and the network side, behind one lock:
// the tool name, the main thread, the index-loaded signal, the texts the index reader
// publishes and the callback slots through which the network side reaches the open database.
#include <atomic>
#include <cstdint>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

class ACSChunkRef;

using LoginDateHandler = void (*)(uint32_t low, uint32_t high);
using PatchListHandler = void (*)(const ACSChunkRef& tree);
using ProductRefreshHandler = void (*)();

void SetToolName(const char* name);     // also records the calling thread as the main thread
Vex::String GetToolName();
void SetMainThread();
uint32_t GetMainThread();
bool IsMainThread();

void SignalAssetIndexLoaded();
void WaitAssetIndexLoaded();
bool IsAssetIndexLoaded();

void SetPublishedBuildList(const Vex::PString& text);
Vex::PString GetPublishedBuildList();
void SetPublishedInstallationId(const Vex::PString& text);
Vex::PString GetPublishedInstallationId();

// The beta-patch byte the community login sends; 0 unless set.
void SetBetaPatch(uint8_t value);
uint8_t GetBetaPatch();

void SetLoginDate(uint64_t date);
uint64_t GetLoginDate();
void SetLoginDateHandler(LoginDateHandler handler);
void NotifyLoginDateChanged(uint32_t low, uint32_t high);

// Under the state lock the kept patch list becomes a deep copy of the tree; after the lock is
// released, when notify is set and a handler is set, the handler is called with the tree.
void KeepPatchListCopy(const ACSChunkRef& tree, bool notify);
void SetPatchListHandler(PatchListHandler handler);
// A deep copy of the kept patch list (an empty container before any was kept).
void GetPatchListCopy(ACSChunkRef& out);

void SetProductRefreshHandler(ProductRefreshHandler handler);
bool IsProductRefreshRequested();
// Sets the refresh-requested flag, then calls the refresh callback when one is set. The
// callback runs after the state lock is released, so it may take the database lock.
void AskProductRefresh();

// The shared empty constants.
const Vex::PString& EmptyPString();
const Vex::String& EmptyString();
