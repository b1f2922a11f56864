#pragma once
// Statements of the command language: the root, the value expressions, the
// assignments, the comparisons, the loop and the block.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "core/NodePool.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Variables.h"
#include "core/Vector.h"
#include "input/Kernel.h"

// Root of the executable statements: a command runs with Execute, a condition
// answers with Evaluate.
class Statement
{
public:
  virtual ~Statement() = default;
  // A data file's lines become statements one after the other, each
  // destroyed once it ran: the room of one is taken again by the next of
  // its size, without an allocation.
  static void* operator new(std::size_t size) { return Morvek::SmallObjectPool::Allocate(size); }
  static void operator delete(void* p, std::size_t size) { Morvek::SmallObjectPool::Free(p, size); }
  virtual void Execute(Morvek::Kernel& kernel) { (void)kernel; }
  virtual int Evaluate(Morvek::Kernel& kernel)
  {
    (void)kernel;
    return 0;
  }

  // Runs Execute. An error of a statement that describes itself leaves with
  // its kind and a line naming the statement and where it was written.
  // The volume elements that VE statements queued before are assembled
  // first, and their errors come first.
  void Run(Morvek::Kernel& kernel);
  // Inside a handler of the error of this statement: raises it as Run does.
  [[noreturn]] void RethrowNamingItself(Morvek::Kernel& kernel) const;

  // Where the statement was written: the file (null or empty when the input
  // has no name) and the line its end stands on.
  void SetSource(const std::string* file, int line)
  {
    file_ = file;
    line_ = line;
  }
  // "<file>, line <n>", or "line <n>" for an input without a name.
  Morvek::String Where() const;
  // The statement as written and where: "PEC([1, 2, 3]) in g.dat, line 7".
  Morvek::String Located() const;

protected:
  // The statement as written, for error messages; empty for statements
  // whose errors name what they need themselves.
  virtual Morvek::String Describe() const { return Morvek::String(); }
  // Whether the statement queues a volume element, which waits for the
  // statements after it.
  virtual bool QueuesVolumeElement() const { return false; }
  // The file (null or empty for an input without a name) and the line.
  const std::string* SourceFile() const { return file_; }
  int SourceLine() const { return line_; }

private:
  const std::string* file_ = nullptr;  // not owned: the parser's, which outlives its statements
  int line_ = 0;
};

// "No[node].<keyword><tail>": the statements of one node in error messages.
Morvek::String NodeStatementText(int nodeId, const char* keyword, const char* tail);

// Root of the value expressions.
template <class T>
class ValueStatement
{
public:
  virtual ~ValueStatement() = default;
  virtual T GetValue(Morvek::Kernel& kernel)
  {
    (void)kernel;
    return T();
  }
};

// A literal number.
template <class T>
class ConstantValueStatement : public ValueStatement<T>
{
public:
  explicit ConstantValueStatement(T value) : value_(value) {}
  T GetValue(Morvek::Kernel&) override { return value_; }

private:
  T value_;
};

// The language value of a variable.
template <class T>
class VariableStatement : public ValueStatement<T>
{
public:
  explicit VariableStatement(const Morvek::Variable<T>& variable) : variable_(variable) {}
  T GetValue(Morvek::Kernel& kernel) override { return kernel.GetVariableValue(variable_); }

private:
  Morvek::Variable<T> variable_;
};

// left Op right; the right operand is evaluated first.
template <class Op, class T>
class BinaryVariableStatement : public ValueStatement<T>
{
public:
  BinaryVariableStatement(ValueStatement<T>* left, ValueStatement<T>* right)
      : left_(left), right_(right)
  {
  }
  T GetValue(Morvek::Kernel& kernel) override
  {
    const T right = right_->GetValue(kernel);
    const T left = left_->GetValue(kernel);
    return Op()(left, right);
  }

private:
  std::unique_ptr<ValueStatement<T>> left_;   // owned
  std::unique_ptr<ValueStatement<T>> right_;  // owned
};

// variable = expression
template <class T>
class AssigningVariableStatement : public Statement
{
public:
  AssigningVariableStatement(const Morvek::Variable<T>& variable, ValueStatement<T>* expression)
      : variable_(variable), expression_(expression)
  {
  }
  void Execute(Morvek::Kernel& kernel) override
  {
    const T value = expression_->GetValue(kernel);
    kernel.SetVariableValue(variable_, value);
  }

private:
  Morvek::Variable<T> variable_;
  std::unique_ptr<ValueStatement<T>> expression_;  // owned
};

// No[node].variable = expression: the value at one node.
template <class T>
class AssigningNodalVariableStatement : public Statement
{
public:
  AssigningNodalVariableStatement(int node, const Morvek::Variable<T>& variable,
                                  ValueStatement<T>* expression)
      : node_(node), variable_(variable), expression_(expression)
  {
  }
  void Execute(Morvek::Kernel& kernel) override
  {
    const T value = expression_->GetValue(kernel);
    kernel.SetNodalValue(kernel.NodePosition(node_), variable_, value);
  }

protected:
  Morvek::String Describe() const override
  {
    return NodeStatementText(node_, Morvek::DataFileKeyword(variable_), " = ...");
  }

private:
  int node_;
  Morvek::Variable<T> variable_;
  std::unique_ptr<ValueStatement<T>> expression_;  // owned
};

// variable Op expression, as the condition of a loop; as a command it does
// nothing.
template <class Op, class T>
class LogicalStatement : public Statement
{
public:
  LogicalStatement(const Morvek::Variable<T>& variable, ValueStatement<T>* expression)
      : variable_(variable), expression_(expression)
  {
  }
  int Evaluate(Morvek::Kernel& kernel) override
  {
    const T x = expression_->GetValue(kernel);
    const T v = kernel.GetVariableValue(variable_);
    return Op()(v, x) ? 1 : 0;
  }

private:
  Morvek::Variable<T> variable_;
  std::unique_ptr<ValueStatement<T>> expression_;  // owned
};

// for (initialisation; condition; step) body
class ForStatement : public Statement
{
public:
  ForStatement(Statement* initialisation, Statement* condition, Statement* step, Statement* body)
      : initialisation_(initialisation), condition_(condition), step_(step), body_(body)
  {
  }
  void Execute(Morvek::Kernel& kernel) override
  {
    initialisation_->Run(kernel);
    while (condition_->Evaluate(kernel))
    {
      kernel.CountLoopIteration();
      body_->Run(kernel);
      step_->Run(kernel);
    }
  }

private:
  std::unique_ptr<Statement> initialisation_;  // owned
  std::unique_ptr<Statement> condition_;       // owned
  std::unique_ptr<Statement> step_;            // owned
  std::unique_ptr<Statement> body_;            // owned
};

// { statement ... }: runs its children in written order.
class BlockStatement : public Statement
{
public:
  void AddStatement(Statement* statement) { children_.push_back(boost::shared_ptr<Statement>(statement)); }
  void Execute(Morvek::Kernel& kernel) override
  {
    for (const boost::shared_ptr<Statement>& child : children_) child->Run(kernel);
  }

private:
  Morvek::Vector<boost::shared_ptr<Statement>> children_;
};
