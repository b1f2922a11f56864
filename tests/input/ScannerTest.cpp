// Tokens of the command language: longest match, keyword priority, numbers
// without exponents, comments and the echo of unmatched characters.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Variables.h"
#include "input/InputCScanner.h"

namespace
{

// One scanned token, rendered as kind and value.
std::string Render(int code, const InputSemanticValue& v)
{
  switch (code)
  {
    case QUENVAR_INTEGER: return "INTEGER " + std::to_string(v.integer);
    case QUENVAR_REAL:
    {
      std::ostringstream s;
      s << "REAL " << v.real;
      return s.str();
    }
    case QUENVAR_WORD: return std::string("WORD ") + v.word;
    case QUENVAR_DVAR: return "DVAR " + v.dvar->Name() + " " + std::to_string(v.dvar->Key());
    case QUENVAR_VVAR: return "VVAR " + v.vvar->Name() + " " + std::to_string(v.vvar->Key());
    default:
      if (code < 256) return std::string("'") + static_cast<char>(code) + "'";
      return std::to_string(code);
  }
}

struct Scan
{
  std::vector<std::string> tokens;
  std::string echo;
  std::string warnings;
  int lines = 0;
};

Scan ScanText(const std::string& text)
{
  std::istringstream in(text);
  std::ostringstream echo;
  std::ostringstream warnings;
  // Captures the scanner's warnings until the scan ends, also by an error.
  struct Capture
  {
    std::streambuf* saved;
    ~Capture() { std::cerr.rdbuf(saved); }
  } capture{std::cerr.rdbuf(warnings.rdbuf())};
  Scan result;
  {
    InputCScanner scanner(&in, &echo);
    InputSemanticValue value;
    for (int code; (code = scanner.yylex(&value)) != 0;) result.tokens.push_back(Render(code, value));
    result.lines = scanner.LineNumber();
  }
  result.echo = echo.str();
  result.warnings = warnings.str();
  return result;
}

struct Case
{
  const char* text;
  std::vector<std::string> tokens;
};

TEST(Scanner, TokenTable)
{
  const std::vector<Case> cases = {
      {"1.5e9", {"REAL 1.5", "WORD e9"}},
      {"1st", {"WORD 1st"}},
      {"Node", {"267"}},
      {"Nodes", {"WORD Nodes"}},
      {"NODES No", {"266", "268"}},
      {"2.5E-3", {"REAL 2.5", "VVAR E 4491", "'-'", "INTEGER 3"}},
      {"1e-6", {"WORD 1e", "'-'", "INTEGER 6"}},
      {"0.000001", {"REAL 1e-06"}},
      {"42", {"INTEGER 42"}},
      {"7.", {"REAL 7"}},
      {".5", {"'.'", "INTEGER 5"}},
      {"1.2.3", {"REAL 1.2", "'.'", "INTEGER 3"}},
      {"Ex Exy3D", {"DVAR Ex 4509", "WORD Exy3D"}},
      {"J SINUSOIDAL_VOLUME_CURRENT", {"VVAR J 7500", "VVAR J 4410"}},
      {"TIME T", {"DVAR T 2", "WORD T"}},
      {"E3D QE 10pr Bi_Conjugate_Gradient",
       {"WORD E3D", "WORD QE", "WORD 10pr", "WORD Bi_Conjugate_Gradient"}},
      {"== != <= >=", {"317", "318", "319", "320"}},
      {"=< !==", {"'='", "'<'", "318", "'='"}},
      {"( ) [ ] { } , . : ; + -",
       {"'('", "')'", "'['", "']'", "'{'", "'}'", "','", "'.'", "':'", "';'", "'+'", "'-'"}},
      {"for Solve Print Execute CreateTimeStep", {"306", "307", "308", "310", "322"}},
      {"VE FF CE PSIE TEPMC VEQ", {"275", "276", "298", "284", "297", "293"}},
  };
  for (const Case& c : cases)
  {
    const Scan s = ScanText(c.text);
    EXPECT_EQ(s.tokens, c.tokens) << "input: " << c.text;
    EXPECT_EQ(s.echo, "") << "input: " << c.text;
  }
}

TEST(Scanner, EveryVariableKeywordNamesItsVariable)
{
  const Scan s = ScanText(
      "FREQUENCY IHL_ELECTRIC_CONDUCTIVITY LOG_MOD_H MOD_J NEUMANN_FLOW Sg "
      "COMPLEX_IBC_2o BOUNDARY_NORMALS CONTACT_NORMALS REAL_J");
  const std::vector<std::string> expected = {
      "DVAR w 4407",       "DVAR ihl-sigma 4471", "DVAR log(mod(H)) 5499",
      "DVAR mod(J) 7503",  "DVAR NF 2163",        "DVAR Sg 1",
      "VVAR cIBC2o 4452",  "VVAR boundary_normals 6100",
      "VVAR contact_normals 6101", "VVAR rJ 7501"};
  EXPECT_EQ(s.tokens, expected);
}

TEST(Scanner, UnmatchedCharactersAreEchoed)
{
  const Scan s = ScanText("\"Build\" #x&\r!");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD Build", "WORD x"}));
  EXPECT_EQ(s.echo, "\"\"#&\r!");

  // Bytes above 127, a zero byte and other control characters are echoed too.
  const std::string bytes("a\x80\xff\0\x01\x0b" "b", 7);
  const Scan raw = ScanText(bytes);
  EXPECT_EQ(raw.tokens, (std::vector<std::string>{"WORD a", "WORD b"}));
  EXPECT_EQ(raw.echo, bytes.substr(1, 5));
}

TEST(Scanner, CarriageReturnBeforeLineFeedIsALineEnd)
{
  const Scan s = ScanText("a\r\nb\r\n// note\r\nc");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD a", "WORD b", "WORD c"}));
  EXPECT_EQ(s.echo, "");
  EXPECT_EQ(s.lines, 4);
}

TEST(Scanner, Comments)
{
  // A nested opening warns once; the first closing ends the comment.
  Scan s = ScanText("/* outer /* inner */ word */");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD word"}));
  EXPECT_EQ(s.echo, "*/");
  EXPECT_EQ(s.warnings, "Warning! Comment within comment.");

  // Newlines inside a comment are counted; "//*" inside a comment does not warn.
  s = ScanText("/* one\ntwo //* three\n*/ x");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD x"}));
  EXPECT_EQ(s.warnings, "");
  EXPECT_EQ(s.lines, 3);

  // A line comment needs its line end: on a last line without one it is text.
  s = ScanText("a // b");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD a", "WORD b"}));
  EXPECT_EQ(s.echo, "//");
  s = ScanText("a // b\n");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD a"}));

  // A comment left open simply ends the input.
  s = ScanText("x /* open");
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"WORD x"}));
  EXPECT_TRUE(ScanText("").tokens.empty());
}

// The scanner tells, once, the line where the comment that the input ended
// in opened, not that of an earlier closed comment or the last line.
TEST(Scanner, CommentLeftOpenNamesItsLine)
{
  std::istringstream in("/* closed */ a\nb /* open\nc\nd /* inner\n");
  InputCScanner scanner(&in, nullptr, "m-1.dat");
  InputSemanticValue value;
  while (scanner.yylex(&value) != 0)
  {
  }
  EXPECT_EQ(scanner.TakeUnclosedCommentWarning(),
            "the comment opened in line 2 of m-1.dat is not closed, so the rest of the file is "
            "skipped");
  EXPECT_EQ(scanner.TakeUnclosedCommentWarning(), "");
  std::istringstream closed("a /* b\n*/ c\n");
  InputCScanner other(&closed, nullptr);
  while (other.yylex(&value) != 0)
  {
  }
  EXPECT_EQ(other.TakeUnclosedCommentWarning(), "");
}

TEST(Scanner, OversizedTokensAreErrors)
{
  EXPECT_EQ(ScanText("2147483647").tokens, (std::vector<std::string>{"INTEGER 2147483647"}));
  EXPECT_THROW(ScanText("2147483648"), std::out_of_range);
  EXPECT_THROW(ScanText("99999999999999999999999999"), std::out_of_range);
  EXPECT_EQ(ScanText(std::string(255, 'w')).tokens.size(), 1u);
  EXPECT_THROW(ScanText(std::string(256, 'w')), std::length_error);
  EXPECT_THROW(ScanText(std::string(100000, 'w')), std::length_error);
}

}  // namespace
