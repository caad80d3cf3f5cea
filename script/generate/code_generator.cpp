#include "script/generate/code_generator.h"

// The generator is not built yet: there is no label table to make, and no code can be
// generated, so a build that reaches this step fails.
void CreateLabelTable() {}
void ReleaseLabelTable() {}
bool GenerateScriptCode(CompilerContext& /*context*/) { return false; }
