#pragma once
// The parser of the script language. It reads tokens from the active scanner and builds the
// file's syntax tree in the current arena. Answers 0 when the text was accepted, 1 after a
// syntax error ("parse error, line %d" in the log), 2 when its stack overflowed.
int yyparse();
