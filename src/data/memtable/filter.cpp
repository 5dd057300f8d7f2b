/*
 * Compiles a textual condition into a small expression tree and evaluates it against rows. The
 * lexer cuts the text into tokens one at a time, and the recursive-descent parser turns them into
 * nodes, resolving field names to column indexes as it goes. Nodes sit in one vector and refer to
 * each other by index, so evaluation needs neither the text nor the field names again. Eval walks
 * the tree from the root for each row, reading operands into a common Value form that Compare and
 * LikeMatch work on. Errors in the condition surface while parsing, as FilterError with a
 * character position.
 */
#include "data/memtable/filter.h"

#include <cmath>
#include <optional>

#include "util/text.h"

namespace torvan::data {

namespace {

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

struct Operand {
  enum class Kind { Field, Text, Number } kind = Kind::Text;
  // Column index, used only for Kind::Field. It is fixed at parse time, so a filter fits only rows
  // with the same column order.
  int field = -1;
  std::string text;  // literal text, or the number as written
  double number = 0;
};

enum class NodeKind { And, Or, Not, Compare, Like, IsNull, In };

}  // namespace

// Children are indexes into the filter's node vector, which stay valid when the vector grows or
// moves. A node is added after its children, so children have lower indexes than their parent and
// the root comes last.
struct Filter::Node {
  NodeKind kind = NodeKind::And;
  std::vector<int> children;  // And, Or, Not
  CompareOp op = CompareOp::Eq;
  bool negate = false;        // NOT LIKE, IS NOT NULL, NOT IN
  Operand left;
  std::vector<Operand> right;  // one for Compare and Like, the list for In
};

namespace {

using Node = Filter::Node;

// --- lexer -------------------------------------------------------------------------------------

enum class Tok { End, Name, String, Number, LParen, RParen, Comma, Compare, Sign };

struct Token {
  Tok kind = Tok::End;
  std::size_t pos = 0;  // byte offset of its first character
  std::string text;     // name (unquoted), string contents, number as written, operator, sign
  bool quotedName = false;
};

// 1-based code-point position of a byte offset.
std::size_t CharPosition(std::string_view s, std::size_t byte) {
  // Continuation bytes (10xxxxxx) are not counted. In a text starting with a two-byte letter, byte
  // offset 2 gives position 2: the lead byte raises n to 2 and the second byte leaves it.
  std::size_t n = 1;
  for (std::size_t i = 0; i < byte && i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

bool NameStart(unsigned char c) {
  // Bytes from 0x80 up count as letters, so names in any script work unquoted without decoding the
  // UTF-8.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool NamePart(unsigned char c) {
  // The dot belongs to the name, so "t.qty" is one token and reaches the field lookup whole.
  return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '$' || c == '#';
}
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Delivers tokens on demand and keeps only a view of the condition, so the text must outlive the
// lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  [[noreturn]] void error(const std::string& what, std::size_t bytePos) const {
    const std::size_t p = CharPosition(s_, bytePos);
    throw FilterError("filter condition: " + what + " at position " + std::to_string(p), p);
  }

  Token next() {
    while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') ++i_;
    Token t;
    t.pos = i_;
    // At the end this returns an End token whose pos is the text's length, and further calls
    // return the same again.
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '\'' ) {
      t.kind = Tok::String;
      t.text = quoted('\'', "text literal");
    } else if (c == '"') {
      t.kind = Tok::Name;
      t.quotedName = true;
      t.text = quoted('"', "quoted field name");
    } else if (c == '[') {
      // The first ']' closes the name and there is no escape for it; a name containing ']' needs
      // the double-quoted form.
      const std::size_t close = s_.find(']', i_ + 1);
      if (close == std::string_view::npos) error("unterminated field name in brackets", i_);
      t.kind = Tok::Name;
      t.quotedName = true;
      t.text = std::string(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
    } else if (Digit(c) || (c == '.' && i_ + 1 < s_.size() && Digit(s_[i_ + 1]))) {
      t.kind = Tok::Number;
      t.text = number();
    } else if (NameStart(static_cast<unsigned char>(c))) {
      t.kind = Tok::Name;
      const std::size_t b = i_;
      while (i_ < s_.size() && NamePart(static_cast<unsigned char>(s_[i_]))) ++i_;
      t.text = std::string(s_.substr(b, i_ - b));
    } else if (c == '(') {
      t.kind = Tok::LParen;
      ++i_;
    } else if (c == ')') {
      t.kind = Tok::RParen;
      ++i_;
    } else if (c == ',') {
      t.kind = Tok::Comma;
      ++i_;
    } else if (c == '-' || c == '+') {
      t.kind = Tok::Sign;
      t.text = std::string(1, c);
      ++i_;
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      t.kind = Tok::Compare;
      // A '\0' stands in at the end of the text and matches no second operator character.
      const char d = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
      // Two-character operators are tried first, otherwise "<=" would split into "<" and "=". "=="
      // is not one of them: it gives two "=" tokens, and the parser rejects the second.
      if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=') || (c == '!' && d == '=')) {
        t.text = std::string(s_.substr(i_, 2));
        i_ += 2;
      } else if (c == '!') {
        error("unexpected character '!'", i_);
      } else {
        t.text = std::string(1, c);
        ++i_;
      }
    } else {
      // Show one whole UTF-8 character.
      std::size_t len = 1;
      while (i_ + len < s_.size() && (static_cast<unsigned char>(s_[i_ + len]) & 0xC0) == 0x80) ++len;
      error("unexpected character '" + std::string(s_.substr(i_, len)) + "'", i_);
    }
    return t;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  // A quoted run; a doubled quote stands for one quote inside.
  std::string quoted(char q, const char* what) {
    // Kept so that an unterminated literal is reported at its opening quote instead of the end of
    // the text.
    const std::size_t start = i_;
    std::string out;
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) error(std::string("unterminated ") + what, start);
      if (s_[i_] == q) {
        // 'it''s' yields it's: the quote after "it" is followed by another, so one is kept and
        // both are skipped. The last quote has no such partner and ends the run.
        if (i_ + 1 < s_.size() && s_[i_ + 1] == q) {
          out += q;
          i_ += 2;
          continue;
        }
        ++i_;
        return out;
      }
      out += s_[i_++];
    }
  }

  std::string number() {
    const std::size_t b = i_;
    while (i_ < s_.size() && Digit(s_[i_])) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      while (i_ < s_.size() && Digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      // The exponent is consumed only if a digit follows. "2e-3" is read whole, while "2e" stops
      // before the "e" and fails the name check below.
      if (j < s_.size() && Digit(s_[j])) {
        i_ = j;
        while (i_ < s_.size() && Digit(s_[i_])) ++i_;
      }
    }
    if (i_ < s_.size() && NameStart(static_cast<unsigned char>(s_[i_])))
      error("a number runs into a name", b);
    return std::string(s_.substr(b, i_ - b));
  }
};

// --- parser ------------------------------------------------------------------------------------

bool IsKeyword(const Token& t, std::string_view word) {
  // Quoted names never count as keywords, so a column called "and" can be written as [and].
  return t.kind == Tok::Name && !t.quotedName && util::SameText(t.text, word);
}

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the condition";
    case Tok::Name: return "'" + t.text + "'";
    case Tok::String: return "the text '" + t.text + "'";
    case Tok::Number: return "the number " + t.text;
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::Comma: return "','";
    case Tok::Compare:
    case Tok::Sign: return "'" + t.text + "'";
  }
  return "?";
}

// One method per precedence level, loosest first: or, and, not, then brackets or a single
// predicate. cur_ is the one token of lookahead; each method starts on its first token and leaves
// cur_ on the token after its part. The lookup and the node vector are held by reference and must
// outlive the parser.
class Parser {
 public:
  Parser(std::string_view s, const Filter::FieldLookup& fields, std::vector<Node>& nodes)
      : lex_(s), fields_(fields), nodes_(nodes) {
    advance();
  }

  int parseAll() {
    const int root = orExpr(0);
    // Without this check "a = 1 b = 2" would be accepted and everything after the first comparison
    // silently dropped.
    if (cur_.kind != Tok::End) expected("'and', 'or' or the end of the condition");
    return root;
  }

 private:
  Lexer lex_;
  const Filter::FieldLookup& fields_;
  std::vector<Node>& nodes_;
  Token cur_;

  void advance() { cur_ = lex_.next(); }

  [[noreturn]] void expected(const std::string& what) const {
    lex_.error("expected " + what + " but found " + Describe(cur_), cur_.pos);
  }

  // Returns an index and not a reference, since a later push_back may move the nodes.
  int add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
  }

  void checkDepth(int depth) const {
    // Only brackets and "not" deepen the nesting, so limiting them bounds the recursion both here
    // and in Eval.
    if (depth >= kMaxFilterDepth)
      lex_.error("nested deeper than " + std::to_string(kMaxFilterDepth) + " levels", cur_.pos);
  }

  int orExpr(int depth) {
    int first = andExpr(depth);
    // A lone operand is passed up without a wrapping node. A chain such as "a = 1 or b = 2 or c =
    // 3" becomes one Or node with three children, so long chains add no depth.
    if (!IsKeyword(cur_, "or")) return first;
    Node n;
    n.kind = NodeKind::Or;
    n.children.push_back(first);
    while (IsKeyword(cur_, "or")) {
      advance();
      n.children.push_back(andExpr(depth));
    }
    return add(std::move(n));
  }

  int andExpr(int depth) {
    // Taking operands from notExpr makes "and" bind tighter: "x = 1 or y = 2 and z = 3" becomes
    // Or(x = 1, And(y = 2, z = 3)).
    int first = notExpr(depth);
    if (!IsKeyword(cur_, "and")) return first;
    Node n;
    n.kind = NodeKind::And;
    n.children.push_back(first);
    while (IsKeyword(cur_, "and")) {
      advance();
      n.children.push_back(notExpr(depth));
    }
    return add(std::move(n));
  }

  int notExpr(int depth) {
    if (IsKeyword(cur_, "not")) {
      checkDepth(depth + 1);
      advance();
      Node n;
      n.kind = NodeKind::Not;
      // Recursing into notExpr and not andExpr limits "not" to the next predicate: "not a = 1 and
      // b = 2" is And(Not(a = 1), b = 2).
      n.children.push_back(notExpr(depth + 1));
      return add(std::move(n));
    }
    return primary(depth);
  }

  int primary(int depth) {
    if (cur_.kind == Tok::LParen) {
      checkDepth(depth + 1);
      advance();
      const int inner = orExpr(depth + 1);
      if (cur_.kind != Tok::RParen) expected("')'");
      advance();
      // Brackets leave no node of their own; their effect is already in the shape of the tree.
      return inner;
    }
    return predicate();
  }

  bool isReserved(const Token& t) const {
    for (std::string_view w : {"and", "or", "not", "like", "is", "null", "in"})
      if (IsKeyword(t, w)) return true;
    return false;
  }

  Operand operand() {
    Operand o;
    // A sign is accepted only before a number literal, so "-qty" is an error.
    if (cur_.kind == Tok::Sign) {
      const std::string sign = cur_.text;
      advance();
      if (cur_.kind != Tok::Number) expected("a number after '" + sign + "'");
      o = numberOperand();
      if (sign == "-") {
        o.number = -o.number;
        // The text changes along with the number because LIKE matches on the text.
        o.text = "-" + o.text;
      }
      return o;
    }
    if (cur_.kind == Tok::Number) return numberOperand();
    if (cur_.kind == Tok::String) {
      o.kind = Operand::Kind::Text;
      o.text = cur_.text;
      advance();
      return o;
    }
    if (cur_.kind == Tok::Name && !isReserved(cur_)) {
      // Without a lookup function every name counts as not found.
      const int f = fields_ ? fields_(cur_.text) : -1;
      if (f < 0) lex_.error("field '" + cur_.text + "' not found", cur_.pos);
      o.kind = Operand::Kind::Field;
      o.field = f;
      o.text = cur_.text;
      advance();
      return o;
    }
    expected("a field name, a quoted text or a number");
  }

  Operand numberOperand() {
    Operand o;
    o.kind = Operand::Kind::Number;
    o.text = cur_.text;
    auto v = util::TryStrToFloat(cur_.text);
    // Literals such as 1e999 that don't fit a finite double are refused here, so comparisons never
    // meet an infinite or NaN literal.
    if (!v || !std::isfinite(*v)) lex_.error("number out of range", cur_.pos);
    o.number = *v;
    advance();
    return o;
  }

  int predicate() {
    Node n;
    n.left = operand();
    if (cur_.kind == Tok::Compare) {
      // op refers to cur_.text, which advance() overwrites, so the operator has to be decoded
      // before moving on.
      const std::string& op = cur_.text;
      n.kind = NodeKind::Compare;
      n.op = op == "=" ? CompareOp::Eq
             : (op == "<>" || op == "!=") ? CompareOp::Ne
             : op == "<" ? CompareOp::Lt
             : op == ">" ? CompareOp::Gt
             : op == "<=" ? CompareOp::Le
                          : CompareOp::Ge;
      advance();
      n.right.push_back(operand());
      return add(std::move(n));
    }
    if (IsKeyword(cur_, "is")) {
      advance();
      n.kind = NodeKind::IsNull;
      if (IsKeyword(cur_, "not")) {
        n.negate = true;
        advance();
      }
      if (!IsKeyword(cur_, "null")) expected("'null' after 'is'");
      advance();
      return add(std::move(n));
    }
    // This is the "not" inside "x not like y" or "x not in (...)"; a leading one was already taken
    // by notExpr. It sets negate instead of adding a Not node.
    if (IsKeyword(cur_, "not")) {
      n.negate = true;
      advance();
      if (!IsKeyword(cur_, "like") && !IsKeyword(cur_, "in")) expected("'like' or 'in' after 'not'");
    }
    if (IsKeyword(cur_, "like")) {
      advance();
      n.kind = NodeKind::Like;
      n.right.push_back(operand());
      return add(std::move(n));
    }
    if (IsKeyword(cur_, "in")) {
      advance();
      n.kind = NodeKind::In;
      if (cur_.kind != Tok::LParen) expected("'(' after 'in'");
      advance();
      // The first item is mandatory, so "in ()" is an error. Items may be field names as well as
      // literals.
      n.right.push_back(operand());
      while (cur_.kind == Tok::Comma) {
        advance();
        n.right.push_back(operand());
      }
      if (cur_.kind != Tok::RParen) expected("',' or ')' in the list of 'in'");
      advance();
      return add(std::move(n));
    }
    expected("a comparison (=, <>, <, >, <=, >=, like, in, is null)");
  }
};

// --- evaluation ----------------------------------------------------------------------------------

struct Value {
  enum class Kind { Null, Text, Number } kind = Kind::Null;
  std::string text;  // Text, and the written form of Number
  double number = 0;
};

Value Read(const Operand& o, const Row& row) {
  Value v;
  switch (o.kind) {
    case Operand::Kind::Text:
      v.kind = Value::Kind::Text;
      v.text = o.text;
      return v;
    case Operand::Kind::Number:
      v.kind = Value::Kind::Number;
      v.number = o.number;
      v.text = o.text;
      return v;
    case Operand::Kind::Field: break;
  }
  // A column index beyond the row's cells reads as null and not as an error.
  if (o.field < 0 || static_cast<std::size_t>(o.field) >= row.size()) return v;
  const CellValue& c = row[static_cast<std::size_t>(o.field)];
  if (c.isNull()) return v;
  if (c.isInteger() || c.isReal()) {
    v.kind = Value::Kind::Number;
    // Integers are compared as doubles, which is exact up to 2^53.
    v.number = c.asFloat();
    v.text = c.asText();
    return v;
  }
  v.kind = Value::Kind::Text;
  v.text = c.asText();
  return v;
}

bool Ordered(int cmp, CompareOp op) {
  switch (op) {
    case CompareOp::Eq: return cmp == 0;
    case CompareOp::Ne: return cmp != 0;
    case CompareOp::Lt: return cmp < 0;
    case CompareOp::Gt: return cmp > 0;
    case CompareOp::Le: return cmp <= 0;
    case CompareOp::Ge: return cmp >= 0;
  }
  return false;
}

bool Compare(const Value& a, CompareOp op, const Value& b) {
  // A null cell compares as empty text.
  const bool aNum = a.kind == Value::Kind::Number;
  const bool bNum = b.kind == Value::Kind::Number;
  // One numeric side is enough to compare as numbers: a text cell "10" is greater than the literal
  // 9. If both sides are text the bytes decide, and "10" sorts before "9".
  if (aNum || bNum) {
    std::optional<double> x = aNum ? std::optional<double>(a.number) : util::TryStrToFloat(a.text);
    std::optional<double> y = bNum ? std::optional<double>(b.number) : util::TryStrToFloat(b.text);
    // When a side has no numeric value, only "<>" holds: for a numeric qty, qty <> 'abc' is true
    // while =, < and > are all false.
    if (!x || !y || std::isnan(*x) || std::isnan(*y)) return op == CompareOp::Ne;
    return Ordered(*x < *y ? -1 : (*x > *y ? 1 : 0), op);
  }
  const int c = a.text.compare(b.text);
  return Ordered(c < 0 ? -1 : (c > 0 ? 1 : 0), op);
}

// Recursion over node indexes; And and Or stop at the first child that settles the result.
bool Eval(const std::vector<Node>& nodes, int i, const Row& row) {
  const Node& n = nodes[static_cast<std::size_t>(i)];
  switch (n.kind) {
    case NodeKind::And:
      for (int c : n.children)
        if (!Eval(nodes, c, row)) return false;
      return true;
    case NodeKind::Or:
      for (int c : n.children)
        if (Eval(nodes, c, row)) return true;
      return false;
    case NodeKind::Not: return !Eval(nodes, n.children.front(), row);
    case NodeKind::Compare: return Compare(Read(n.left, row), n.op, Read(n.right.front(), row));
    case NodeKind::Like: {
      // Both sides are matched as text, so an integer cell 150 matches '15%'. A null cell reads as
      // empty text and therefore matches '%'.
      const bool m = LikeMatch(Read(n.left, row).text, Read(n.right.front(), row).text);
      return m != n.negate;
    }
    case NodeKind::IsNull: {
      const Value v = Read(n.left, row);
      // Empty text counts as null as well, while the number 0 does not.
      const bool isNull = v.kind == Value::Kind::Null || (v.kind == Value::Kind::Text && v.text.empty());
      return isNull != n.negate;
    }
    case NodeKind::In: {
      // The left side is read once. Items are tested with Compare's equality, so a numeric cell 5
      // is found in ('5', '7').
      const Value v = Read(n.left, row);
      bool found = false;
      for (const auto& o : n.right)
        if (Compare(v, CompareOp::Eq, Read(o, row))) {
          found = true;
          break;
        }
      return found != n.negate;
    }
  }
  return false;
}

// Length in bytes of the UTF-8 character at s[i] (1 for stray bytes).
std::size_t CharLen(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

// Defaulted here because destroying or moving the node vector needs the complete Node type.
Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::Parse(std::string_view condition, const FieldLookup& fields) {
  Filter f;
  if (util::Trim(condition).empty()) return f;
  // The parser fills f.nodes_ directly. If it throws, f is discarded and the caller never sees a
  // half-built tree.
  Parser p(condition, fields, f.nodes_);
  f.root_ = p.parseAll();
  return f;
}

bool Filter::empty() const { return root_ < 0; }

bool Filter::Matches(const Row& row) const { return root_ < 0 || Eval(nodes_, root_, row); }

// Wildcard matching with one saved backtrack point: linear in practice and never exponential.
bool LikeMatch(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  // starP is the pattern position after the latest '%' and starT the text position where its run
  // currently ends. Earlier '%' signs need no record: once a later one is reached, the part before
  // it has matched as early as possible.
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      // Steps and comparisons cover whole UTF-8 characters, so '_' takes one multi-byte letter and
      // not a single byte of it. Comparison is exact, including letter case.
      const std::size_t tl = CharLen(text, t);
      if (pattern[p] == '_') {
        t += tl;
        p += CharLen(pattern, p);
        continue;
      }
      const std::size_t pl = CharLen(pattern, p);
      if (pl == tl && text.compare(t, tl, pattern.substr(p, pl)) == 0) {
        t += tl;
        p += pl;
        continue;
      }
    }
    // Reached on a mismatch or when the pattern ends before the text. With a '%' seen, its run
    // grows by one character and matching resumes after it. For "aXbXc" and "%Xc" the first X is
    // followed by b and not c, so the run grows until it covers "aXb" and "Xc" fits.
    if (starP == std::string_view::npos) return false;
    starT += CharLen(text, starT);
    t = starT;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // Once the text is used up only trailing '%' signs may remain: "ab" matches "ab%" but not "ab_".
  return p == pattern.size();
}

}  // namespace torvan::data
