/*
 * Builds server modules from parsed settings in a temporary folder and checks two things they set
 * up: the web hooks with the public file filter, and the cache pass phrase. The phrase is read
 * from the module's settings after construction, and the key file lies in the folder given to the
 * parser, so modules built one after another on that folder share it.
 */
#include "server/server_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/cache_pass_phrase.h"

namespace torvan::server {
namespace {
namespace fs = std::filesystem;

class ServerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvan-module-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  ServerSettings Settings(const std::string& extra = {}) {
    // The parser refuses a configuration without MPort, so one is put in front of whatever the
    // test adds.
    auto s = ParseServerSettings("MPort=0\n" + extra, dir_);
    EXPECT_TRUE(s) << s.error();
    return *s;
  }
  fs::path dir_;
};

TEST_F(ServerModuleTest, WebHooksTellCommandPathsAndFilterThePublicFiles) {
  TUniServerModule module(Settings());
  webui::Hooks hooks = module.WebHooks();
  ASSERT_TRUE(hooks.isCommandPath);
  EXPECT_TRUE(hooks.isCommandPath("/VYXCreateDir"));
  EXPECT_FALSE(hooks.isCommandPath("/files/SRC/demo/UIPicture/a.png"));
  webui::ServerConfig config = module.WebConfig();
  // The filter is tested on the config only after it has been through this call.
  module.UniGUIServerModuleBeforeInit(config);
  ASSERT_TRUE(config.filesFilter);
  EXPECT_FALSE(config.filesFilter("SRC/demo/VYX_APP_Info.txt"));
  EXPECT_TRUE(config.filesFilter("SRC/demo/UIPicture/a.png"));
}

TEST_F(ServerModuleTest, CachePassPhraseIsGeneratedBesideTheConfigurationUnlessConfigured) {
  fs::path key = dir_ / kCachePassPhraseFile;
  std::string generated;
  {
    // This module is gone before the file is read, so the phrase must have outlived it on disk.
    TUniServerModule module(Settings());
    generated = module.settings().cachePassPhrase;
    EXPECT_EQ(generated.size(), kCachePassPhraseLength);
    EXPECT_NE(generated, "TorvanCacheKey1");
  }
  std::ifstream in(key);
  std::string stored;
  in >> stored;
  EXPECT_EQ(stored, generated);
  // A second module on the same folder stands for a restart and must reuse the stored phrase.
  EXPECT_EQ(TUniServerModule(Settings()).settings().cachePassPhrase, generated);

  // With the old file gone, the last check can only find one written by the configured module.
  fs::remove(key);
  TUniServerModule configured(Settings("CachePassPhrase=OwnPassPhrase15\n"));
  EXPECT_EQ(configured.settings().cachePassPhrase, "OwnPassPhrase15");
  EXPECT_FALSE(fs::exists(key));
}

}  // namespace
}  // namespace torvan::server
