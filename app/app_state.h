#pragma once
// Process-wide values shared by several subsystems.

// Stores the program's registered name.
void SetToolName(const char* name);
