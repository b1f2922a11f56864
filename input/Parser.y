/* Grammar of the command language. Top-level statements run as soon as they
   are reduced; loops and blocks are held as statement trees. */

%require "3.2"
%define api.pure full
%define api.prefix {quenvar_yy}
%define api.token.prefix {QUENVAR_}
%define api.value.type {union InputSemanticValue}
%define parse.error simple
%expect 0
%parse-param {InputCParser& parser}
%lex-param {InputCParser& parser}

%code requires {
#include "input/InputSemanticValue.h"
class InputCParser;
}

%code {
#include <memory>
#include <utility>

#include "input/InputCParser.h"
#include "input/ParserSlots.h"
#include "input/Statements.h"

using Morvek::String;
using Morvek::Vector;

static int quenvar_yylex(InputSemanticValue* lval, InputCParser& parser)
{
  return parser.yylex(lval);
}

static void quenvar_yyerror(InputCParser& parser, const char* message)
{
  parser.yyerror(message);
}

// Takes the temporary list or vector a command consumed, moving its entries.
template <class T>
static Vector<T> Take(Vector<T>* items)
{
  std::unique_ptr<Vector<T>> owned(items);
  return std::move(*owned);
}

// A new list for the items of a command, with the room of a wall's or an
// element's few entries taken at once.
template <class T>
static Vector<T>* NewList()
{
  Vector<T>* items = new Vector<T>();
  items->reserve(4);
  return items;
}
}

%token <integer> INTEGER 258
%token <real> REAL 259
%token <word> WORD 260
%token <dvar> DVAR 261
%token <vvar> VVAR 262
%token NODES 266 NODE 267 NO 268 PROPERTIES 269 ELEMENTSGROUP 270
%token PROBLEMTYPE 271 PROBLEMFREQUENCY 272 SWEEPFREQUENCY 273 ELEMENTS 274
%token VE 275 FF 276 BE 277 GRC 278 COP 279 RWP 280 SE 281 JE 282 PVIE 283
%token PSIE 284 PE 285 PCOP 286 PRWP 287 PES 288 PEL 289 PEP 290 PEC 291
%token PBC 292 VEQ 293 CCN 294 PMC 295 SPEC 296 TEPMC 297 CE 298
%token FIX 302 FIXC 303 FREEC 304 FOR 306 SOLVE 307 PRINT 308 EXECUTE 310
%token TRANSIENTLOOP 311 ALPHALOOP 312 SMOOTH 313 CALCULATENODAL 314
%token LINEARSOLVER 315 SOLVINGSTRATEGY 316
%token EQ 317 NE 318 LE 319 GE 320
%token CREATESOLUTIONSTEP 321 CREATETIMESTEP 322

%type <integer> integer index node_index property_index element_index
%type <real> number
%type <statement> statement simple_statement for_statement assignment condition
%type <block> block block_body
%type <expression> expression
%type <numbers> vector number_items
%type <ids> node_list integer_items

%destructor { delete $$; } <statement> <block> <expression> <numbers> <ids>

%%

statement_list
  : %empty
  | statement_list statement  { if (!parser.RunTopLevel($2)) YYABORT; }
  ;

statement
  : simple_statement ';'  { $$ = parser.Locate($1); }
  | block                 { $$ = $1; }
  | for_statement
  ;

block
  : block_body '}'
  ;

block_body
  : '{' statement             { $$ = new BlockStatement(); $$->AddStatement($2); }
  | block_body statement      { $$ = $1; $$->AddStatement($2); }
  ;

for_statement
  : FOR '(' assignment ';' condition ';' simple_statement ')' statement
      { $$ = new ForStatement($3, $5, $7, $9); }
  ;

assignment
  : DVAR '=' expression  { $$ = new AssigningVariableStatement<double>(*$1, $3); }
  ;

condition
  : DVAR '<' expression  { $$ = new LogicalStatement<std::less<double>, double>(*$1, $3); }
  | DVAR '>' expression  { $$ = new LogicalStatement<std::greater<double>, double>(*$1, $3); }
  | DVAR LE expression   { $$ = new LogicalStatement<std::less_equal<double>, double>(*$1, $3); }
  | DVAR GE expression   { $$ = new LogicalStatement<std::greater_equal<double>, double>(*$1, $3); }
  | DVAR EQ expression   { $$ = new LogicalStatement<std::equal_to<double>, double>(*$1, $3); }
  | DVAR NE expression   { $$ = new LogicalStatement<std::not_equal_to<double>, double>(*$1, $3); }
  ;

expression
  : number  { $$ = parser.Sum(nullptr, new ConstantValueStatement<double>($1)); }
  | DVAR    { $$ = parser.Sum(nullptr, new VariableStatement<double>(*$1)); }
  | expression '+' DVAR
      { $$ = parser.Sum($1, new VariableStatement<double>(*$3)); if (!$$) YYABORT; }
  | expression '+' number
      { $$ = parser.Sum($1, new ConstantValueStatement<double>($3)); if (!$$) YYABORT; }
  ;

number
  : REAL          { $$ = $1; }
  | '+' number    { $$ = $2; }
  | '-' number    { $$ = -$2; }
  | integer       { $$ = static_cast<double>($1); }
  ;

integer
  : INTEGER
  ;

index
  : '[' integer ']'  { $$ = $2; }
  ;

node_index
  : NO index  { $$ = $2; }
  ;

property_index
  : PROPERTIES index  { $$ = $2; }
  ;

element_index
  : ELEMENTS index  { $$ = $2; }
  ;

vector
  : '[' number ']'        { $$ = new Vector<double>(); $$->push_back($2); }
  | '[' number_items ']'  { $$ = $2; }
  ;

number_items
  : number ',' number        { $$ = NewList<double>(); $$->push_back($1); $$->push_back($3); }
  | number_items ',' number  { $$ = $1; $$->push_back($3); }
  ;

node_list
  : index                    { $$ = NewList<int>(); $$->push_back($1); }
  | '[' integer_items ']'    { $$ = $2; }
  ;

integer_items
  : integer ',' integer        { $$ = NewList<int>(); $$->push_back($1); $$->push_back($3); }
  | integer_items ',' integer  { $$ = $1; $$->push_back($3); }
  ;

simple_statement
  : assignment
  | condition
  | node_index '=' WORD '(' number ',' number ',' number ')'
      {
        CurrentNodeId = $1;
        CurrentNodeX = $5;
        CurrentNodeY = $7;
        CurrentNodeZ = $9;
        $$ = new GenerateNodeStatement($1, $5, $7, $9);
      }
  | property_index '.' DVAR '=' number
      { $$ = new GeneratePropertiesStatement<double>($1, *$3, $5); }
  | property_index '.' VVAR '=' vector
      { $$ = new GeneratePropertiesStatement<Vector<double>>($1, *$3, Take($5)); }
  | ELEMENTSGROUP '=' WORD       { $$ = new SetElementsGroup(String($3)); }
  | PROBLEMTYPE '=' WORD         { $$ = new SetProblemType(String($3)); }
  | PROBLEMFREQUENCY '=' number  { $$ = new SetFrequency($3); }
  | SWEEPFREQUENCY '=' WORD '(' number ',' number ',' number ')'
      { $$ = new SweepFrequency(String($3), $5, $7, $9); }
  | VE '(' integer ',' integer ',' integer ',' integer ',' integer ')'
      { SetElementSlots($3, $5, $7, $9, $11); $$ = new GenerateVolumeElementStatement(); }
  | JE '(' integer ',' integer ',' integer ',' integer ',' integer ')'
      { SetElementSlots($3, $5, $7, $9, $11); $$ = new GenerateSourceElementStatement(); }
  | PVIE '(' integer ',' integer ',' integer ',' integer ',' integer ')'
      { SetElementSlots($3, $5, $7, $9, $11); $$ = new GenerateVolIntElementStatement(); }
  | PBC '(' integer ',' integer ',' integer ',' integer ',' integer ')'
      { SetElementSlots($3, $5, $7, $9, $11); $$ = new GeneratePBCElementStatement(); }
  | PEL '(' integer ',' integer ',' integer ',' integer ',' integer ')'
      { SetElementSlots($3, $5, $7, $9, $11); $$ = new GenerateProjectionLineElementStatement(); }
  | PSIE '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateSurfIntElementStatement(); }
  | BE '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateBoundaryElementStatement(); }
  | GRC '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateGenRobinElementStatement(); }
  | RWP '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateRWPortTE10ElementStatement(); }
  | COP '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateCoaxPortTEMElementStatement(); }
  | PE '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateProjectionElementStatement(); }
  | PCOP '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateProjectionCoaxialTEMStatement(); }
  | PRWP '(' integer ',' integer ',' integer ',' integer ')'
      { SetTriangleSlots($3, $5, $7, $9); $$ = new GenerateProjectionRWPortTE10Statement(); }
  | FF '(' integer ',' integer ',' integer ')'
      { SetFarFieldSlots($3, $5, $7); $$ = new GenerateFarFieldElementStatement(); }
  | element_index '=' WORD '(' node_list ',' integer ')'
      { $$ = new GenerateElementStatement(ElementsGroupName, String($3), $1, Take($5), $7, String()); }
  | SE '=' WORD '(' node_list ',' integer ')'
      {
        CurrentElementWord = String($3);
        CurrentNodesList = Take($5);
        CurrentPropertyId = $7;
        $$ = new GenerateSElementStatement();
      }
  | PEC '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GeneratePECElementStatement(CurrentNodesList); }
  | VEQ '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GenerateVEQElementStatement(CurrentNodesList); }
  | CCN '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GenerateCorrectCtCNormalStatement(CurrentNodesList); }
  | PMC '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GeneratePMCElementStatement(CurrentNodesList); }
  | SPEC '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GenerateSPECElementStatement(CurrentNodesList); }
  | TEPMC '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GenerateTEPMCElementStatement(CurrentNodesList); }
  | CE '=' WORD '(' node_list ')'
      { CurrentNodesList = Take($5); $$ = new GenerateContactStatement(CurrentNodesList); }
  | node_index '.' DVAR '.' FIX '(' number ')'
      { $$ = new FixDofStatement($1, *$3, $7); }
  | node_index '.' DVAR '.' FIXC '(' vector ')'
      { $$ = new FixCDofStatement($1, *$3, Take($7)); }
  | node_index '.' DVAR '.' FREEC
      { $$ = new FreeCDofStatement($1, *$3); }
  | node_index '.' DVAR '=' expression
      { $$ = new AssigningNodalVariableStatement<double>($1, *$3, $5); }
  | LINEARSOLVER WORD '=' WORD '(' integer ',' integer ',' number ')'
      { $$ = new GenerateLinearSolverStatement(String($2), String($4), $6, $8, $10); }
  | SOLVINGSTRATEGY WORD '=' WORD '(' WORD ')'
      { $$ = new GenerateSolvingStrategyStatement(String($2), String($4), String($6)); }
  | WORD '.' SOLVE '(' WORD ')'     { $$ = new SolveStatement(String($1), String($5)); }
  | WORD '.' EXECUTE '(' WORD ')'   { $$ = new ProcessStatement(String($1), String($5)); }
  | PRINT '(' DVAR ')'              { $$ = new PrintStatement<double>(*$3); }
  | PRINT '(' VVAR ')'              { $$ = new PrintStatement<Vector<double>>(*$3); }
  | SMOOTH '(' DVAR ')'             { $$ = new SmoothStatement<double>(*$3); }
  | SMOOTH '(' VVAR ')'             { $$ = new SmoothStatement<Vector<double>>(*$3); }
  | CALCULATENODAL '(' DVAR ')'     { $$ = new CalculateNodalStatement<double>(*$3); }
  | CALCULATENODAL '(' VVAR ')'     { $$ = new CalculateNodalStatement<Vector<double>>(*$3); }
  | CREATESOLUTIONSTEP '(' ')'      { $$ = new CreateSolutionStepStatement(); }
  | CREATETIMESTEP '(' ')'          { $$ = new CreateTimeStepStatement(); }
  ;

%%
