#pragma once
// Hands the asset database what it needs of the application state.
void InstallDatabaseAppStateHooks();
