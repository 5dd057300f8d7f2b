/*
 * Exercises the replacement of "@name" references in a text, using a plain map in place of real
 * controls. The code under test gets two hooks, one that expands macros and one that looks up a
 * value by name, and works through the text until no reference is left that it can resolve.
 * Inserted values may contain references or macros of their own, so further tests cover cycles,
 * growth and random input, where a limit has to end the work. The text is changed in place, and
 * the returned statistics tell whether that limit was hit.
 */
#include "controls/substitution.h"

#include <map>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "util/items.h"

namespace torvan::controls {
namespace {

// Controls by design name; macros replace "@DATE" only.
struct Fixture {
  // The transparent comparison lets the lookup hook search with a string_view without building a
  // string first.
  std::map<std::string, std::string, std::less<>> values;
  int macroRuns = 0;

  // Both hooks hold a pointer to this fixture, so they must not be used after it is gone.
  SubstitutionHooks hooks() {
    return {[this](std::string& text, bool sqlForm) {
              ++macroRuns;
              util::ReplaceText(text, "@DATE", sqlForm ? "2024-01-0'2" : "2024-01-02", true);
            },
            [this](std::string_view name) -> std::string {
              auto it = values.find(name);
              // An unknown name is reported by a special text, which keeps it apart from a control
              // whose value is empty.
              return it == values.end() ? std::string(kNotFound) : it->second;
            }};
  }
  // Takes the text by value, since the substitution edits it in place and the callers pass
  // literals.
  std::string run(std::string text, int page = 1, bool sql = false) {
    SubstituteReferences(text, page, hooks(), sql);
    return text;
  }
};

struct Case {
  const char* in;
  int page;
  const char* out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.in << " (page " << c.page << ")"; }

class Substitution : public ::testing::TestWithParam<Case> {};

TEST_P(Substitution, Table) {
  Fixture f;
  f.values = {{"E", "12"}, {"F", "x"}, {"E.x", "dot"}, {"?w.Edit1", "80"}, {"Ref", "@E"},
              {"Esc", "a\\@E"}, {"Q", "O'Brien"}, {"D", "@DATE"}};
  EXPECT_EQ(f.run(GetParam().in, GetParam().page), GetParam().out);
}

// "@E.x" finds the longer name and gives "dot", not "12.x". An unknown name stays as written, and
// the search goes on behind it, so "@Nobody@E" becomes "@Nobody12". A backslash keeps the next "@"
// as a plain character. With page -2 references stay unresolved and an escaped "@" becomes
// "<VYX>", but macros still run.
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(Case{"select * from T where a=@E", 1, "select * from T where a=12"},
                      Case{"@E,@F", 1, "12,x"}, Case{"@E.x", 1, "dot"},
                      Case{"w=@?w.Edit1;", 1, "w=80;"}, Case{"\\@E=@E", 1, "@E=12"},
                      Case{"\\@E=@E", -2, "<VYX>E=@E"}, Case{"@Nobody", 1, "@Nobody"},
                      Case{"@Nobody@E", 1, "@Nobody12"}, Case{"a@", 1, "a@"},
                      Case{"@@E", 1, "@12"},
                      // An "@" that a value brings in is resolved as well; an escaped one is not.
                      Case{"@Ref", 1, "12"}, Case{"@Esc", 1, "a@E"},
                      // Macros inside values are expanded after the value is inserted.
                      Case{"d=@D", 1, "d=2024-01-02"}, Case{"@DATE", -2, "2024-01-02"},
                      Case{"@E(@F)", 1, "12(x)"}, Case{"mail a@b.c", 1, "mail a@b.c"},
                      Case{"<ZUV>@E", 1, "@12"}));

// Quotes are doubled in what is inserted, while those of the surrounding text, as in "it's", are
// left alone because they belong to the statement.
TEST(SubstitutionSql, InsertedValuesHaveTheirQuotesDoubled) {
  Fixture f;
  f.values = {{"Q", "O'Brien"}, {"D", "@DATE"}};
  EXPECT_EQ(f.run("where n='@Q' and it's", 1, true), "where n='O''Brien' and it's");
  EXPECT_EQ(f.run("where n='@Q'", 1, false), "where n='O'Brien'");
  // The SQL form is handed to the macros too.
  EXPECT_EQ(f.run("@D", 1, true), "2024-01-0'2");
}

// The value is the reference itself, so each step recreates the same text; the text alone would
// never show progress or an end.
TEST(SubstitutionBound, SelfReferenceStops) {
  Fixture f;
  f.values = {{"A", "@A"}};
  std::string text = "x=@A";
  const auto stats = SubstituteReferences(text, 1, f.hooks());
  EXPECT_TRUE(stats.bounded);
  EXPECT_EQ(text, "x=@A");
}

TEST(SubstitutionBound, GrowingValueStops) {
  Fixture f;
  // Each step adds 1000 characters and puts two references in place of one, so it is the length
  // that has to be limited here.
  f.values = {{"A", std::string(1000, 'z') + "@A@A"}};
  std::string text = "@A";
  const auto stats = SubstituteReferences(text, 1, f.hooks());
  EXPECT_TRUE(stats.bounded);
  EXPECT_LE(text.size(), kMaxSubstitutedLength);
}

// The text grows as "1@B", "12@A", "121@B" and so on, so its start shows that both values were
// really inserted before the stop.
TEST(SubstitutionBound, MutualReferenceStops) {
  Fixture f;
  f.values = {{"A", "1@B"}, {"B", "2@A"}};
  std::string text = "@A";
  EXPECT_TRUE(SubstituteReferences(text, 1, f.hooks()).bounded);
  EXPECT_TRUE(text.starts_with("1212"));
}

// The macro hook may be empty. An exception from the value hook reaches the caller, and no
// half-replaced text is left behind.
TEST(SubstitutionErrors, AFailingValueLeavesTheTextAlone) {
  SubstitutionHooks hooks{nullptr, [](std::string_view name) -> std::string {
                            if (name == "Bad") throw std::runtime_error("bad");
                            return std::string(kNotFound);
                          }};
  std::string text = "@Nobody and @Bad";
  EXPECT_THROW(SubstituteReferences(text, 1, hooks), std::runtime_error);
  EXPECT_EQ(text, "@Nobody and @Bad");
}

// "@E" needs one run, as no "@" is left after the first value. In "@E@E" one remains after the
// first, which brings a second run.
TEST(SubstitutionMacros, RunAgainOnlyWhileAnAtRemains) {
  Fixture f;
  f.values = {{"E", "12"}};
  f.run("@E");
  EXPECT_EQ(f.macroRuns, 1);
  f.macroRuns = 0;
  f.run("@E@E");
  EXPECT_EQ(f.macroRuns, 2);
}

// Random texts over the characters that matter, with values that refer to each other: every run
// ends, stays within the bounds and leaves no marker of its own behind.
TEST(SubstitutionRandom, AlwaysEnds) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const std::string alphabet = "@\\ABab ,;'()<>#%[]\r\nVYXZUN_.?w";
  auto randomText = [&](std::size_t max) {
    std::string t;
    // The length runs from 0 to max - 1, so empty texts and empty values occur too.
    const std::size_t n = rng() % max;
    for (std::size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 300; ++round) {
    Fixture f;
    f.values = {{"A", randomText(12)}, {"B", randomText(12)}, {"a", randomText(6)}};
    std::string text = randomText(40);
    // Every fifth round uses page -2 and every second one the SQL form, so the two are also tried
    // together.
    const int page = round % 5 == 0 ? -2 : 1;
    SubstituteReferences(text, page, f.hooks(), round % 2 == 0);
    EXPECT_LE(text.size(), kMaxSubstitutedLength);
    if (page != -2) {
      EXPECT_EQ(text.find("<ZUV>"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace torvan::controls
