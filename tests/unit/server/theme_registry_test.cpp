/*
 * Checks a registry that maps application ids to theme names, first for replacing and clearing by
 * one caller, then with eight threads writing and reading at once.
 */
#include "server/theme_registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace torvan::server {
namespace {

TEST(ThemeRegistry, PerApplicationReplaceAndRemove) {
  ThemeRegistry r;
  EXPECT_EQ(r.ReturnTheme("a"), "");
  r.InsertTheme("a", "uni_blue");
  r.InsertTheme("b", "uni_dark");
  r.InsertTheme("A", "uni_green");  // application ids compare without letter case
  EXPECT_EQ(r.ReturnTheme("a"), "uni_green");
  EXPECT_EQ(r.ReturnTheme("b"), "uni_dark");
  r.InsertTheme("b", "");
  EXPECT_EQ(r.ReturnTheme("b"), "");
}

TEST(ThemeRegistry, ConcurrentUse) {
  ThemeRegistry r;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        r.InsertTheme("app" + std::to_string(t), "theme" + std::to_string(i));
        (void)r.ReturnTheme("app" + std::to_string((t + 1) % 8));
      }
    });
  for (auto& th : threads) th.join();
  // Each key has a single writer that ends at 499, so its final value is known however the threads
  // interleave.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(r.ReturnTheme("app" + std::to_string(t)), "theme499");
}

}  // namespace
}  // namespace torvan::server
