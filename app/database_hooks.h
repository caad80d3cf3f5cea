#pragma once
// Hands the asset database what it needs of the application state.
void InstallDatabaseAppStateHooks();
// Hands the community login what it reads from and writes to the application state.
void InstallLoginStateHooks();
