#pragma once
// The bytecode generator over a compile context, with its label table, which lives for one
// build.
class CompilerContext;

void CreateLabelTable();
void ReleaseLabelTable();
// True when every class and function of the main file got its code.
bool GenerateScriptCode(CompilerContext& context);
