#pragma once
// The value a token or a grammar symbol carries: one union, as large as the
// text of a word.

#include "core/Variable.h"
#include "core/Vector.h"

class Statement;
class BlockStatement;
template <class T> class ValueStatement;

union InputSemanticValue
{
  int integer;
  double real;
  char word[256];
  const Morvek::Variable<double>* dvar;
  const Morvek::Variable<Morvek::Vector<double>>* vvar;
  Statement* statement;
  BlockStatement* block;
  ValueStatement<double>* expression;
  Morvek::Vector<double>* numbers;
  Morvek::Vector<int>* ids;
};
