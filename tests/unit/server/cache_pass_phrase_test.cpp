/*
 * Creates and reloads the cache pass phrase file on a real folder. The fixture gives each test an
 * empty directory and deletes it afterwards, so no key file exists when a test starts. The loader
 * returns either the phrase or an error text, and its result is tested before it is dereferenced.
 */
#include "server/cache_pass_phrase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace torvan::server {
namespace {
namespace fs = std::filesystem;

class CachePassPhraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvan-cachekey-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left; an old key file would be
    // read instead of generated.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CachePassPhraseTest, GeneratedOnceKeptPrivateAndReadAtLaterStarts) {
  fs::path file = dir_ / kCachePassPhraseFile;
  auto first = LoadOrCreateCachePassPhrase(file);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size(), kCachePassPhraseLength);
  for (char c : *first) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto again = LoadOrCreateCachePassPhrase(file);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // Another server's folder gets another key.
  auto other = LoadOrCreateCachePassPhrase(dir_ / "other.key");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);
}

TEST_F(CachePassPhraseTest, AnEmptyFileIsReplacedAndAMissingFolderIsAnError) {
  fs::path file = dir_ / kCachePassPhraseFile;
  // Blanks and a line break count as no phrase. The temporary stream closes at the end of this
  // statement, so the content is on disk before the load.
  std::ofstream(file) << "  \n";
  auto key = LoadOrCreateCachePassPhrase(file);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->size(), kCachePassPhraseLength);

  auto failed = LoadOrCreateCachePassPhrase(dir_ / "missing" / kCachePassPhraseFile);
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.error().find(kCachePassPhraseFile), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace torvan::server
