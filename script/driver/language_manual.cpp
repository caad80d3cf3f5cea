/*
 * Holds the language manual as one string built into the program and hands it out through a single
 * accessor, so showing it needs no file on disk. Nothing ties the text to the scanner, parser or
 * pipeline, so a change to keywords, grammar or include handling has to be repeated here by hand.
 */
#include "script/driver/language_manual.h"

namespace {

// The raw literal keeps line breaks, quotes, backslashes and comment marks exactly as typed, so
// examples and token patterns need no escapes. For the same reason the \0 in section 2.4 is a
// backslash and a digit and does not end the string. Only a closing parenthesis followed by MANUAL
// and a quote ends the literal, so that sequence must not occur in the text. The title follows the
// opening parenthesis directly to avoid an empty first line, and any indentation or note added
// inside becomes part of the manual.
constexpr const char kManual[] = R"MANUAL(DaruDudodu Language Manual
==========================

Contents
  1.0 Introduction
  2.0 The Language
      2.1 Comments
      2.2 Keywords
      2.3 Identifiers
      2.4 Constants
      2.5 Types
      2.6 Operators
      2.7 Class declaration
      2.8 Function declaration
      2.9 Control flow statements
      2.10 Grammar
  3.0 The Compiler (GS)
      3.0 The basics
      3.1 compiler switches
  4.0 The library file
  5.0 The byte code
  6.0 The runtime environment
      6.1 Runtime stack
  7.0 The Compiler source files
  8.0 The runtime source files
  9.0 | Using OLVEX DaruDudodu


1.0 Introduction
----------------
DaruDudodu is a small, strongly typed, class based script language. Scripts are
written as text files (".gs"), compiled into libraries (".gsl") and run by the
simulation, where a script class is attached to a game object. A script may be
shipped enciphered (".gse"); the compiler reads either form.


2.0 The Language
----------------

2.1 Comments
  //  starts a comment that runs to the end of the line.
  /*  starts a comment that runs to the next */. Comments do not nest.

2.2 Keywords
  break      leave the innermost loop or switch
  case       a label of a switch statement
  continue   go on with the next turn of the innermost loop
  default    the label of a switch taken when no case matches
  else       the branch of an if taken when its condition is false
  for        loop with a start, a condition and a step
  goto       jump to a label of the same function
  if         conditional statement
  null       the empty object reference
  return     leave a function, with a value when it has a type
  switch     choose a case by an integer value
  while      loop while a condition holds
  and        logical and
  or         logical or
  true       the bool constant true
  false      the bool constant false
  void       no value
  bool       the type of true and false
  int        the 32-bit integer type
  float      the 32-bit floating type
  string     the text type
  object     the type of any object reference
  class      declares a class
  include    includes another script file
  define     declares a named constant
  static     declares a class whose members are shared
  public     makes a member visible to other scripts
  native     declares a function or class provided by the runtime
  final      a function or class that cannot be overridden
  thread     a function that runs as its own thread
  game       a class provided by the game
  size       the size of an array, as a.size()
  isclass    tests the class of an object, as o.isclass(X)
  copy       copies an array or part of one, as a.copy(b)
  me         the object that runs the function
  new        creates an object of a class
  cast       converts an object reference to a class, null when it is not one
  wait       waits for messages in a thread
  on         a message handler of a wait statement

  include "name.gs"
    The named file is compiled first; its classes can then be used. A file
    is compiled once however often it is included.

  define int MAX = 10;
    A named constant of a built-in type.

  thread void Run(void) { ... }
    A thread function runs beside the caller; it may wait for messages.

  wait() { on "Message", "Minor": { ... } }
    Waits until a message of that major and minor kind arrives.

2.3 Identifiers
  [a-zA-Z_][a-zA-Z0-9_]*
  Letters are told apart by case; keywords are written in small letters only.

2.4 Constants
  hexadecimal   0[xX][a-fA-F0-9]+
  decimal       [0-9]+
  character     L?'(\\.|[^\\'])+'
  floating      [0-9]*"."[0-9]+f?  and  [0-9]+"."[0-9]*f?
  string        L?"(\\.|[^\\"])*"
  A string may hold the escapes \n \t \v \r \f \b \a \\ \' \" and \0.

2.5 Types
  void, bool, int, float, string, object, and the name of a class.
  An array of a type is written with [], as int[] values;

2.6 Operators
  Precedence from the highest down:
    ()  []  .                 left to right   calls, elements, members
    !  ~  -  ++  --  cast     right to left   bool, int / int / int, float
    *  /  %                   left to right   int, float (% int only)
    +  -                      left to right   int, float, string (+)
    <<  >>                    left to right   int
    <  <=  >  >=              left to right   int, float, string
    ==  !=                    left to right   every type
    &                         left to right   int
    ^                         left to right   int
    |                         left to right   int
    and                       left to right   bool
    or                        left to right   bool
    =                         right to left   every type
    ,                         left to right   every type
  a[i] is an element of an array; a[i,j] the part of an array or string from
  i up to j, where either bound may be left out.

2.7 Class declaration
  class Name isclass Base, Other
  {
    int count;
    void Increase(void) { count++; }
  };

2.8 Function declaration
  type Name(type argument, ...) { statements }
  A function without arguments is written with (void).

2.9 Control flow statements
  if (condition) statement else statement
  while (condition) statement
  for (start; condition; step) statement
  switch (value) { case 1: statements break; default: statements }
  break; continue; return value; goto label;

2.10 Grammar
  The grammar, one production per line; quoted characters and the token names stand
  for the tokens of 2.2 to 2.4.

  program -> include_list class_declaration_list
  program -> class_declaration_list
  include_list -> include_declaration
  include_list -> include_list include_declaration
  include_declaration -> KEYWORD_INCLUDE include_file
  include_file -> CONSTANT_STRING
  class_declaration_list -> class_declaration
  class_declaration_list -> class_declaration_list class_declaration
  class_declaration -> KEYWORD_CLASS identifier '{' '}' ';'
  class_declaration -> KEYWORD_CLASS identifier '{' declaration_list '}' ';'
  class_declaration -> KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';'
  class_declaration -> KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';'
  class_declaration -> declaration_specifiers KEYWORD_CLASS identifier '{' '}' ';'
  class_declaration -> declaration_specifiers KEYWORD_CLASS identifier '{' declaration_list '}' ';'
  class_declaration -> declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';'
  class_declaration -> declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';'
  class_list -> identifier
  class_list -> class_list ',' identifier
  declaration_list -> declaration
  declaration_list -> declaration_list declaration
  declaration -> function_declaration
  declaration -> function_prototype_declaration
  declaration -> variable_declaration_list
  declaration -> declaration_specifiers function_declaration
  declaration -> declaration_specifiers function_prototype_declaration
  declaration -> declaration_specifiers variable_declaration_list
  declaration_specifiers -> declaration_specifier
  declaration_specifiers -> declaration_specifiers declaration_specifier
  declaration_specifier -> KEYWORD_PUBLIC
  declaration_specifier -> KEYWORD_NATIVE
  declaration_specifier -> KEYWORD_FINAL
  declaration_specifier -> KEYWORD_THREAD
  declaration_specifier -> KEYWORD_STATIC
  declaration_specifier -> KEYWORD_GAME
  declaration_specifier -> KEYWORD_DEFINE
  function_prototype_declaration -> type_specifier identifier '(' ')' ';'
  function_prototype_declaration -> type_specifier identifier '(' KEYWORD_VOID ')' ';'
  function_prototype_declaration -> type_specifier identifier '(' parameter_list ')' ';'
  function_declaration -> type_specifier identifier '(' ')' compound_statement
  function_declaration -> type_specifier identifier '(' KEYWORD_VOID ')' compound_statement
  function_declaration -> type_specifier identifier '(' parameter_list ')' compound_statement
  variable_declaration_list -> type_specifier declarator_list ';'
  declarator_list -> declarator
  declarator_list -> declarator_list ',' declarator
  declarator -> identifier
  declarator -> identifier '=' constant_expression
  type_specifier -> primitive_type
  type_specifier -> primitive_type SYMBOL_OP_DIM
  type_specifier -> identifier
  type_specifier -> identifier SYMBOL_OP_DIM
  primitive_type -> KEYWORD_VOID
  primitive_type -> KEYWORD_BOOL
  primitive_type -> KEYWORD_INT
  primitive_type -> KEYWORD_FLOAT
  primitive_type -> KEYWORD_STRING
  primitive_type -> KEYWORD_OBJECT
  parameter_list -> parameter
  parameter_list -> parameter_list ',' parameter
  parameter -> type_specifier identifier
  compound_statement -> '{' '}'
  compound_statement -> '{' statement_list '}'
  statement_list -> statement
  statement_list -> statement_list statement
  statement -> variable_declaration_list
  statement -> labeled_statement
  statement -> compound_statement
  statement -> expression_statement
  statement -> selection_statement
  statement -> iteration_statement
  statement -> jump_statement
  labeled_statement -> identifier ':' statement
  labeled_statement -> KEYWORD_CASE constant_expression ':' statement
  labeled_statement -> KEYWORD_DEFAULT ':' statement
  labeled_statement -> KEYWORD_ON constant ',' constant ':' statement
  labeled_statement -> KEYWORD_ON constant ',' constant ',' unary_expression ':' statement
  expression_statement -> ';'
  expression_statement -> expression ';'
  selection_statement -> KEYWORD_IF '(' expression ')' statement
  selection_statement -> KEYWORD_IF '(' expression ')' statement KEYWORD_ELSE statement
  selection_statement -> KEYWORD_SWITCH '(' expression ')' compound_statement
  selection_statement -> KEYWORD_WAIT '(' ')' compound_statement
  iteration_statement -> KEYWORD_WHILE '(' expression ')' statement
  iteration_statement -> KEYWORD_FOR '(' expression_statement expression_statement ')' statement
  iteration_statement -> KEYWORD_FOR '(' expression_statement expression_statement expression ')' statement
  jump_statement -> KEYWORD_GOTO identifier ';'
  jump_statement -> KEYWORD_CONTINUE ';'
  jump_statement -> KEYWORD_BREAK ';'
  jump_statement -> KEYWORD_RETURN ';'
  jump_statement -> KEYWORD_RETURN expression ';'
  constant_expression -> logical_or_expression
  expression -> assignment_expression
  expression -> expression ',' assignment_expression
  assignment_expression -> logical_or_expression
  assignment_expression -> unary_expression '=' assignment_expression
  logical_or_expression -> logical_and_expression
  logical_or_expression -> logical_or_expression KEYWORD_OR logical_and_expression
  logical_and_expression -> inclusive_or_expression
  logical_and_expression -> logical_and_expression KEYWORD_AND inclusive_or_expression
  inclusive_or_expression -> exclusive_or_expression
  inclusive_or_expression -> inclusive_or_expression '|' exclusive_or_expression
  exclusive_or_expression -> and_expression
  exclusive_or_expression -> exclusive_or_expression '^' and_expression
  and_expression -> equality_expression
  and_expression -> and_expression '&' equality_expression
  equality_expression -> relational_expression
  equality_expression -> equality_expression SYMBOL_EQ relational_expression
  equality_expression -> equality_expression SYMBOL_NEQ relational_expression
  relational_expression -> shift_expression
  relational_expression -> relational_expression '<' shift_expression
  relational_expression -> relational_expression '>' shift_expression
  relational_expression -> relational_expression SYMBOL_LTE shift_expression
  relational_expression -> relational_expression SYMBOL_GTE shift_expression
  shift_expression -> additive_expression
  shift_expression -> shift_expression SYMBOL_LEFT_SHIFT additive_expression
  shift_expression -> shift_expression SYMBOL_RIGHT_SHIFT additive_expression
  additive_expression -> multiplicative_expression
  additive_expression -> additive_expression '+' multiplicative_expression
  additive_expression -> additive_expression '-' multiplicative_expression
  multiplicative_expression -> cast_expression
  multiplicative_expression -> multiplicative_expression '*' cast_expression
  multiplicative_expression -> multiplicative_expression '/' cast_expression
  multiplicative_expression -> multiplicative_expression '%' cast_expression
  cast_expression -> unary_expression
  cast_expression -> '(' primitive_type ')' cast_expression
  cast_expression -> '(' primitive_type SYMBOL_OP_DIM ')' cast_expression
  cast_expression -> KEYWORD_CAST '<' type_specifier '>' cast_expression
  unary_expression -> postfix_expression
  unary_expression -> SYMBOL_INC unary_expression
  unary_expression -> SYMBOL_DEC unary_expression
  unary_expression -> unary_operator cast_expression
  unary_operator -> '+'
  unary_operator -> '-'
  unary_operator -> '~'
  unary_operator -> '!'
  postfix_expression -> primary_expression
  postfix_expression -> postfix_expression '[' ',' assignment_expression ']'
  postfix_expression -> postfix_expression '[' assignment_expression ',' ']'
  postfix_expression -> postfix_expression '[' assignment_expression ',' assignment_expression ']'
  postfix_expression -> postfix_expression '[' assignment_expression ']'
  postfix_expression -> postfix_expression '(' ')'
  postfix_expression -> postfix_expression '(' argument_expression_list ')'
  postfix_expression -> postfix_expression '.' identifier
  postfix_expression -> postfix_expression SYMBOL_INC
  postfix_expression -> postfix_expression SYMBOL_DEC
  postfix_expression -> postfix_expression '.' KEYWORD_SIZE '(' ')'
  postfix_expression -> postfix_expression '.' KEYWORD_ISCLASS '(' identifier ')'
  postfix_expression -> postfix_expression '.' KEYWORD_COPY '(' assignment_expression ')'
  argument_expression_list -> assignment_expression
  argument_expression_list -> argument_expression_list ',' assignment_expression
  primary_expression -> identifier
  primary_expression -> KEYWORD_ME
  primary_expression -> KEYWORD_NULL
  primary_expression -> constant
  primary_expression -> new_expression
  primary_expression -> '(' expression ')'
  new_expression -> KEYWORD_NEW primitive_type '(' ')'
  new_expression -> KEYWORD_NEW primitive_type '(' argument_expression_list ')'
  new_expression -> KEYWORD_NEW primitive_type '[' expression ']'
  new_expression -> KEYWORD_NEW identifier '(' ')'
  new_expression -> KEYWORD_NEW identifier '(' argument_expression_list ')'
  new_expression -> KEYWORD_NEW identifier '[' expression ']'
  identifier -> IDENTIFIER
  constant -> CONSTANT_HEX
  constant -> CONSTANT_INT
  constant -> CONSTANT_CHAR
  constant -> CONSTANT_FLOAT
  constant -> CONSTANT_STRING
  constant -> KEYWORD_TRUE
  constant -> KEYWORD_FALSE


3.0 The Compiler (GS)
---------------------

3.0 The basics
  The compiler turns one source file and every file that it includes into one
  library. The library carries two identifiers: the CRC-32 of the source text
  and the CRC-32 of the script's file name.

3.1 compiler switches
  Run the compiler without parameters to see them.


4.0 The library file
--------------------
omitted for public release


5.0 The byte code
-----------------
omitted for public release


6.0 The runtime environment
---------------------------
omitted for public release

6.1 Runtime stack
omitted for public release


7.0 The Compiler source files
-----------------------------
omitted for public release


8.0 The runtime source files
----------------------------
omitted for public release


9.0 | Using OLVEX DaruDudodu
----------------------------
Every script class is attached to a game object: "me" is that object. Its
functions run when the game calls them; a thread function runs beside the
game and may wait for messages that other objects post.

  include "objects.gs"

  class Blinker isclass SceneObject
  {
    thread void Blink(void)
    {
      while (true)
      {
        wait()
        {
          on "Blink", "Now":
          {
            Report("blink");
            continue;
          }
        }
      }
    }

    public void Init(void)
    {
      Listen(me, "Blink", "Now");
      Blink();
    }
  };
)MANUAL";

} // namespace

// The pointer refers to static storage: it stays valid for the whole run, is the same on each call
// and must not be freed. The text is zero-terminated and already ends with a newline.
const char* LanguageManualText() { return kManual; }
