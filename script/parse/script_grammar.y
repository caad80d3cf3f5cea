/* The grammar of the script language and the actions that build a file's syntax tree in
   the current arena. The only conflict is the dangling "else", which shifting gives to the
   nearest "if". */
%{
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "script/diag/compile_diagnostics.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/parser_actions.h"
#include "script/parse/script_parser.h"
#include "script/parse/syntax_node.h"
#include "script/scan/flex_lexer.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int yylex();
void yyerror(const char* message);

/* A node of the given kind at the scanner's current line; a pool that is exhausted ends the
   parse as an internal error. */
#define NODE(out, kind, sub, qualifier)                         \
    do {                                                        \
        (out) = NewNode((kind), (sub), (qualifier));            \
        if (!(out)) YYABORT;                                    \
    } while (0)
#define CHECK(value) do { if (!(value)) YYABORT; } while (0)
%}

%union {
    SyntaxNode* node;
    uint32_t flags;
}

%token KEYWORD_BREAK 258 KEYWORD_CASE 259 KEYWORD_CONTINUE 260 KEYWORD_DEFAULT 261 KEYWORD_ELSE 262
%token KEYWORD_FOR 263 KEYWORD_GOTO 264 KEYWORD_IF 265 KEYWORD_NULL 266 KEYWORD_RETURN 267
%token KEYWORD_SWITCH 268 KEYWORD_WHILE 269 KEYWORD_AND 270 KEYWORD_OR 271 KEYWORD_TRUE 272
%token KEYWORD_FALSE 273 KEYWORD_VOID 274 KEYWORD_BOOL 275 KEYWORD_INT 276 KEYWORD_FLOAT 277
%token KEYWORD_STRING 278 KEYWORD_OBJECT 279 KEYWORD_CLASS 280 KEYWORD_INCLUDE 281 KEYWORD_DEFINE 282
%token KEYWORD_STATIC 283 KEYWORD_PUBLIC 284 KEYWORD_NATIVE 285 KEYWORD_FINAL 286 KEYWORD_THREAD 287
%token KEYWORD_GAME 288 KEYWORD_SIZE 289 KEYWORD_ISCLASS 290 KEYWORD_COPY 291 KEYWORD_ME 292
%token KEYWORD_NEW 293 KEYWORD_CAST 294 KEYWORD_WAIT 295 KEYWORD_ON 296 IDENTIFIER 297
%token CONSTANT_HEX 298 CONSTANT_INT 299 CONSTANT_CHAR 300 CONSTANT_FLOAT 301 CONSTANT_STRING 302
%token SYMBOL_OP_DIM 303 SYMBOL_RIGHT_SHIFT 304 SYMBOL_LEFT_SHIFT 305 SYMBOL_INC 306 SYMBOL_DEC 307
%token SYMBOL_LTE 308 SYMBOL_GTE 309 SYMBOL_EQ 310 SYMBOL_NEQ 311 SYMBOL_INVALID 312

%type <node> program include_list include_declaration include_file class_declaration_list
%type <node> class_declaration class_list declaration_list declaration function_prototype_declaration
%type <node> function_declaration variable_declaration_list declarator_list declarator type_specifier
%type <node> primitive_type parameter_list parameter compound_statement statement_list statement
%type <node> labeled_statement expression_statement selection_statement iteration_statement
%type <node> jump_statement constant_expression expression assignment_expression logical_or_expression
%type <node> logical_and_expression inclusive_or_expression exclusive_or_expression and_expression
%type <node> equality_expression relational_expression shift_expression additive_expression
%type <node> multiplicative_expression cast_expression unary_expression unary_operator
%type <node> postfix_expression argument_expression_list primary_expression new_expression
%type <node> identifier constant
%type <flags> declaration_specifiers declaration_specifier

%initial-action { ResetListTails(); }

%expect 1
%start program

%%

program
    : include_list class_declaration_list { $$ = List($1, $2); SetRoot($$); }
    | class_declaration_list { $$ = $1; SetRoot($$); }
    ;

include_list
    : include_declaration
    | include_list include_declaration { $$ = List($1, $2); }
    ;

include_declaration
    : KEYWORD_INCLUDE include_file { NODE($$, kNodeDeclaration, kDeclInclude, -1); $$->child[0] = $2; }
    ;

include_file
    : CONSTANT_STRING { $$ = IncludeFileName(); CHECK($$); }
    ;

class_declaration_list
    : class_declaration
    | class_declaration_list class_declaration { $$ = List($1, $2); }
    ;

class_declaration
    : KEYWORD_CLASS identifier '{' '}' ';' { $$ = MakeClass(0, $2, nullptr, nullptr); CHECK($$); }
    | KEYWORD_CLASS identifier '{' declaration_list '}' ';' { $$ = MakeClass(0, $2, nullptr, $4); CHECK($$); }
    | KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';' { $$ = MakeClass(0, $2, $4, nullptr); CHECK($$); }
    | KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';' { $$ = MakeClass(0, $2, $4, $6); CHECK($$); }
    | declaration_specifiers KEYWORD_CLASS identifier '{' '}' ';' { $$ = MakeClass($1, $3, nullptr, nullptr); CHECK($$); }
    | declaration_specifiers KEYWORD_CLASS identifier '{' declaration_list '}' ';' { $$ = MakeClass($1, $3, nullptr, $5); CHECK($$); }
    | declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' '}' ';' { $$ = MakeClass($1, $3, $5, nullptr); CHECK($$); }
    | declaration_specifiers KEYWORD_CLASS identifier KEYWORD_ISCLASS class_list '{' declaration_list '}' ';' { $$ = MakeClass($1, $3, $5, $7); CHECK($$); }
    ;

class_list
    : identifier { $$ = ToName($1); }
    | class_list ',' identifier { $$ = List($1, ToName($3)); }
    ;

declaration_list
    : declaration
    | declaration_list declaration { $$ = List($1, $2); }
    ;

declaration
    : function_declaration
    | function_prototype_declaration
    | variable_declaration_list { $$ = $1; $$->flags |= kFlagMember; }
    | declaration_specifiers function_declaration { $$ = $2; $$->flags |= $1; }
    | declaration_specifiers function_prototype_declaration { $$ = $2; $$->flags |= $1; }
    | declaration_specifiers variable_declaration_list { $$ = $2; $$->flags |= $1 | kFlagMember; }
    ;

declaration_specifiers
    : declaration_specifier
    | declaration_specifiers declaration_specifier { $$ = $1 | $2; }
    ;

declaration_specifier
    : KEYWORD_PUBLIC { $$ = kFlagPublic; }
    | KEYWORD_NATIVE { $$ = kFlagNative; }
    | KEYWORD_FINAL { $$ = kFlagFinal; }
    | KEYWORD_THREAD { $$ = kFlagThread; }
    | KEYWORD_STATIC { $$ = kFlagStatic; }
    | KEYWORD_GAME { $$ = kFlagGame; }
    | KEYWORD_DEFINE { $$ = kFlagDefine; }
    ;

function_prototype_declaration
    : type_specifier identifier '(' ')' ';' { $$ = MakeFunction(kDeclPrototype, $1, $2, nullptr, nullptr); CHECK($$); }
    | type_specifier identifier '(' KEYWORD_VOID ')' ';' { $$ = MakeFunction(kDeclPrototype, $1, $2, nullptr, nullptr); CHECK($$); }
    | type_specifier identifier '(' parameter_list ')' ';' { $$ = MakeFunction(kDeclPrototype, $1, $2, $4, nullptr); CHECK($$); }
    ;

function_declaration
    : type_specifier identifier '(' ')' compound_statement { $$ = MakeFunction(kDeclFunction, $1, $2, nullptr, $5); CHECK($$); }
    | type_specifier identifier '(' KEYWORD_VOID ')' compound_statement { $$ = MakeFunction(kDeclFunction, $1, $2, nullptr, $6); CHECK($$); }
    | type_specifier identifier '(' parameter_list ')' compound_statement { $$ = MakeFunction(kDeclFunction, $1, $2, $4, $6); CHECK($$); }
    ;

variable_declaration_list
    : type_specifier declarator_list ';' { NODE($$, kNodeDeclaration, kDeclVariables, -1); $$->child[0] = $1; $$->child[1] = $2; }
    ;

declarator_list
    : declarator
    | declarator_list ',' declarator { $$ = List($1, $3); }
    ;

declarator
    : identifier { NODE($$, kNodeDeclaration, kDeclDeclarator, -1); $$->child[0] = ToName($1); }
    | identifier '=' constant_expression { NODE($$, kNodeDeclaration, kDeclDeclarator, -1); $$->child[0] = ToName($1); $$->child[1] = $3; }
    ;

type_specifier
    : primitive_type
    | primitive_type SYMBOL_OP_DIM { $$ = $1; $$->qualifier += 6; }
    | identifier { NODE($$, kNodeDeclaration, kDeclType, 5); $$->child[0] = ToName($1); }
    | identifier SYMBOL_OP_DIM { NODE($$, kNodeDeclaration, kDeclType, 11); $$->child[0] = ToName($1); }
    ;

primitive_type
    : KEYWORD_VOID { NODE($$, kNodeDeclaration, kDeclType, 0); }
    | KEYWORD_BOOL { NODE($$, kNodeDeclaration, kDeclType, 1); }
    | KEYWORD_INT { NODE($$, kNodeDeclaration, kDeclType, 2); }
    | KEYWORD_FLOAT { NODE($$, kNodeDeclaration, kDeclType, 3); }
    | KEYWORD_STRING { NODE($$, kNodeDeclaration, kDeclType, 4); }
    | KEYWORD_OBJECT { NODE($$, kNodeDeclaration, kDeclType, 5); }
    ;

parameter_list
    : parameter
    | parameter_list ',' parameter { $$ = List($1, $3); }
    ;

parameter
    : type_specifier identifier { NODE($$, kNodeDeclaration, kDeclParameter, -1); $$->child[0] = $1; $$->child[1] = ToName($2); }
    ;

compound_statement
    : '{' '}' { NODE($$, kNodeStatement, kStmtBlock, -1); }
    | '{' statement_list '}' { NODE($$, kNodeStatement, kStmtBlock, -1); $$->child[0] = $2; }
    ;

statement_list
    : statement
    | statement_list statement { $$ = List($1, $2); }
    ;

statement
    : variable_declaration_list
    | labeled_statement
    | compound_statement
    | expression_statement
    | selection_statement
    | iteration_statement
    | jump_statement
    ;

labeled_statement
    : identifier ':' statement { NODE($$, kNodeStatement, kStmtLabel, -1); $$->child[0] = ToName($1); $$->next = $3; }
    | KEYWORD_CASE constant_expression ':' statement { NODE($$, kNodeStatement, kStmtCase, -1); $$->child[0] = $2; $$->next = $4; }
    | KEYWORD_DEFAULT ':' statement { NODE($$, kNodeStatement, kStmtDefault, -1); $$->next = $3; }
    | KEYWORD_ON constant ',' constant ':' statement { NODE($$, kNodeStatement, kStmtOn, -1); $$->child[0] = $2; $$->child[1] = $4; $$->next = $6; }
    | KEYWORD_ON constant ',' constant ',' unary_expression ':' statement { NODE($$, kNodeStatement, kStmtOn, -1); $$->child[0] = $2; $$->child[1] = $4; $$->child[2] = $6; $$->next = $8; }
    ;

expression_statement
    : ';' { $$ = nullptr; }
    | expression ';' { $$ = $1; SetDiscardedOnList($$, true); }
    ;

selection_statement
    : KEYWORD_IF '(' expression ')' statement { NODE($$, kNodeStatement, kStmtIf, -1); $$->child[0] = $3; $$->child[1] = $5; }
    | KEYWORD_IF '(' expression ')' statement KEYWORD_ELSE statement { NODE($$, kNodeStatement, kStmtIf, -1); $$->child[0] = $3; $$->child[1] = $5; $$->child[2] = $7; }
    | KEYWORD_SWITCH '(' expression ')' compound_statement { NODE($$, kNodeStatement, kStmtSwitch, -1); $$->child[0] = $3; $$->child[1] = $5; }
    | KEYWORD_WAIT '(' ')' compound_statement { NODE($$, kNodeStatement, kStmtWait, -1); $$->child[0] = $4; }
    ;

iteration_statement
    : KEYWORD_WHILE '(' expression ')' statement { NODE($$, kNodeStatement, kStmtWhile, -1); $$->child[0] = $3; $$->child[1] = $5; }
    | KEYWORD_FOR '(' expression_statement expression_statement ')' statement
        { NODE($$, kNodeStatement, kStmtFor, -1); $$->child[0] = $3; $$->child[1] = $4; ClearDiscardedOnLast($4); $$->child[2] = $6; }
    | KEYWORD_FOR '(' expression_statement expression_statement expression ')' statement
        { NODE($$, kNodeStatement, kStmtFor, -1); $$->child[0] = $3; $$->child[1] = $4; ClearDiscardedOnLast($4); $$->child[2] = $7;
          $$->child[3] = $5; SetDiscardedOnList($5, true); }
    ;

jump_statement
    : KEYWORD_GOTO identifier ';' { NODE($$, kNodeStatement, kStmtGoto, -1); $$->child[0] = ToName($2); }
    | KEYWORD_CONTINUE ';' { NODE($$, kNodeStatement, kStmtContinue, -1); }
    | KEYWORD_BREAK ';' { NODE($$, kNodeStatement, kStmtBreak, -1); }
    | KEYWORD_RETURN ';' { NODE($$, kNodeStatement, kStmtReturn, -1); }
    | KEYWORD_RETURN expression ';' { NODE($$, kNodeStatement, kStmtReturn, -1); $$->child[0] = $2; }
    ;

constant_expression
    : logical_or_expression
    ;

expression
    : assignment_expression
    | expression ',' assignment_expression { SetDiscardedOnList($1, true); $$ = List($1, $3); }
    ;

assignment_expression
    : logical_or_expression
    | unary_expression '=' assignment_expression { $$ = Binary(30, $1, $3); CHECK($$); }
    ;

logical_or_expression
    : logical_and_expression
    | logical_or_expression KEYWORD_OR logical_and_expression { $$ = Binary(29, $1, $3); CHECK($$); }
    ;

logical_and_expression
    : inclusive_or_expression
    | logical_and_expression KEYWORD_AND inclusive_or_expression { $$ = Binary(28, $1, $3); CHECK($$); }
    ;

inclusive_or_expression
    : exclusive_or_expression
    | inclusive_or_expression '|' exclusive_or_expression { $$ = Binary(27, $1, $3); CHECK($$); }
    ;

exclusive_or_expression
    : and_expression
    | exclusive_or_expression '^' and_expression { $$ = Binary(26, $1, $3); CHECK($$); }
    ;

and_expression
    : equality_expression
    | and_expression '&' equality_expression { $$ = Binary(25, $1, $3); CHECK($$); }
    ;

equality_expression
    : relational_expression
    | equality_expression SYMBOL_EQ relational_expression { $$ = Binary(23, $1, $3); CHECK($$); }
    | equality_expression SYMBOL_NEQ relational_expression { $$ = Binary(24, $1, $3); CHECK($$); }
    ;

relational_expression
    : shift_expression
    | relational_expression '<' shift_expression { $$ = Binary(19, $1, $3); CHECK($$); }
    | relational_expression '>' shift_expression { $$ = Binary(20, $1, $3); CHECK($$); }
    | relational_expression SYMBOL_LTE shift_expression { $$ = Binary(21, $1, $3); CHECK($$); }
    | relational_expression SYMBOL_GTE shift_expression { $$ = Binary(22, $1, $3); CHECK($$); }
    ;

shift_expression
    : additive_expression
    | shift_expression SYMBOL_LEFT_SHIFT additive_expression { $$ = Binary(17, $1, $3); CHECK($$); }
    | shift_expression SYMBOL_RIGHT_SHIFT additive_expression { $$ = Binary(18, $1, $3); CHECK($$); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression '+' multiplicative_expression { $$ = Binary(15, $1, $3); CHECK($$); }
    | additive_expression '-' multiplicative_expression { $$ = Binary(16, $1, $3); CHECK($$); }
    ;

multiplicative_expression
    : cast_expression
    | multiplicative_expression '*' cast_expression { $$ = Binary(12, $1, $3); CHECK($$); }
    | multiplicative_expression '/' cast_expression { $$ = Binary(13, $1, $3); CHECK($$); }
    | multiplicative_expression '%' cast_expression { $$ = Binary(14, $1, $3); CHECK($$); }
    ;

cast_expression
    : unary_expression
    | '(' primitive_type ')' cast_expression { $$ = Binary(11, $4, $2); CHECK($$); }
    | '(' primitive_type SYMBOL_OP_DIM ')' cast_expression { $2->qualifier += 6; $$ = Binary(11, $5, $2); CHECK($$); }
    | KEYWORD_CAST '<' type_specifier '>' cast_expression { $$ = Binary(11, $5, $3); CHECK($$); }
    ;

unary_expression
    : postfix_expression
    | SYMBOL_INC unary_expression { $$ = Binary(8, $2, nullptr); CHECK($$); }
    | SYMBOL_DEC unary_expression { $$ = Binary(7, $2, nullptr); CHECK($$); }
    | unary_operator cast_expression { $$ = $1; $$->child[0] = $2; }
    ;

unary_operator
    : '+' { NODE($$, kNodeExpression, kExprOperator, 3); }
    | '-' { NODE($$, kNodeExpression, kExprOperator, 4); }
    | '~' { NODE($$, kNodeExpression, kExprOperator, 6); }
    | '!' { NODE($$, kNodeExpression, kExprOperator, 5); }
    ;

postfix_expression
    : primary_expression
    | postfix_expression '[' ',' assignment_expression ']' { $$ = Binary(9, $1, nullptr); CHECK($$); $$->child[2] = $4; }
    | postfix_expression '[' assignment_expression ',' ']' { $$ = Binary(9, $1, $3); CHECK($$); }
    | postfix_expression '[' assignment_expression ',' assignment_expression ']' { $$ = Binary(9, $1, $3); CHECK($$); $$->child[2] = $5; }
    | postfix_expression '[' assignment_expression ']' { $$ = Binary(10, $1, $3); CHECK($$); }
    | postfix_expression '(' ')' { NODE($$, kNodeExpression, kExprCall, -1); $$->child[0] = $1; }
    | postfix_expression '(' argument_expression_list ')' { NODE($$, kNodeExpression, kExprCall, -1); $$->child[0] = $1; $$->child[1] = $3; }
    | postfix_expression '.' identifier { $3->subKind = kExprMember; $$ = Binary(2, $1, $3); CHECK($$); }
    | postfix_expression SYMBOL_INC { $$ = Binary(1, $1, nullptr); CHECK($$); }
    | postfix_expression SYMBOL_DEC { $$ = Binary(0, $1, nullptr); CHECK($$); }
    | postfix_expression '.' KEYWORD_SIZE '(' ')' { $$ = Binary(31, $1, nullptr); CHECK($$); }
    | postfix_expression '.' KEYWORD_ISCLASS '(' identifier ')' { $$ = Binary(32, $1, ToName($5)); CHECK($$); }
    | postfix_expression '.' KEYWORD_COPY '(' assignment_expression ')' { $$ = Binary(33, $1, $5); CHECK($$); }
    ;

argument_expression_list
    : assignment_expression
    | argument_expression_list ',' assignment_expression { $$ = List($1, $3); }
    ;

primary_expression
    : identifier
    | KEYWORD_ME { NODE($$, kNodeExpression, kExprMe, -1); }
    | KEYWORD_NULL { NODE($$, kNodeExpression, kExprNull, -1); }
    | constant
    | new_expression
    | '(' expression ')' { $$ = $2; }
    ;

new_expression
    : KEYWORD_NEW primitive_type '(' ')' { $$ = Binary(34, $2, nullptr); CHECK($$); }
    | KEYWORD_NEW primitive_type '(' argument_expression_list ')' { $$ = Binary(34, $2, nullptr); CHECK($$); $$->child[2] = $4; }
    | KEYWORD_NEW primitive_type '[' expression ']' { $2->qualifier += 6; $$ = Binary(34, $2, $4); CHECK($$); }
    | KEYWORD_NEW identifier '(' ')' { $$ = NewOfClass($2, 5, nullptr, nullptr); CHECK($$); }
    | KEYWORD_NEW identifier '(' argument_expression_list ')' { $$ = NewOfClass($2, 5, nullptr, $4); CHECK($$); }
    | KEYWORD_NEW identifier '[' expression ']' { $$ = NewOfClass($2, 11, $4, nullptr); CHECK($$); }
    ;

identifier
    : IDENTIFIER { $$ = IdentifierFromToken(); CHECK($$); }
    ;

constant
    : CONSTANT_HEX { $$ = ConstantFromToken(CONSTANT_HEX); CHECK($$); }
    | CONSTANT_INT { $$ = ConstantFromToken(CONSTANT_INT); CHECK($$); }
    | CONSTANT_CHAR { $$ = ConstantFromToken(CONSTANT_CHAR); CHECK($$); }
    | CONSTANT_FLOAT { $$ = ConstantFromToken(CONSTANT_FLOAT); CHECK($$); }
    | CONSTANT_STRING { $$ = ConstantFromToken(CONSTANT_STRING); CHECK($$); }
    | KEYWORD_TRUE { $$ = ConstantFromToken(KEYWORD_TRUE); CHECK($$); }
    | KEYWORD_FALSE { $$ = ConstantFromToken(KEYWORD_FALSE); CHECK($$); }
    ;

%%

int yylex() {
    yyFlexLexer* scanner = ActiveScanner();
    return scanner ? scanner->yylex() : 0;
}

void yyerror(const char* message) {
    // The generator's texts are replaced by the compiler's own two.
    const bool overflow = std::strstr(message, "exhausted") != nullptr;
    ReportParseError(overflow ? "parser stack overflow" : "parse error");
}
