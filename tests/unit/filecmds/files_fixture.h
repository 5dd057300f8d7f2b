#pragma once
// The interface commands' page fixture with the file, picture, upload and download commands
// bound as the server binds them.

#include <filesystem>
#include <string>

#include "integration/file_commands.h"
#include "unit/uicommands/ui_fixture.h"

namespace torvan::integration::testing {

namespace fs = std::filesystem;
using controls::testing::ReadFile;
using controls::testing::WriteFile;

class FilesFixture : public controls::testing::UiFixture {
 public:
  FilesFixture() {
    BindFileCommands(host.table);
    Build({{"Folder", 1, {}}, {"Img", 2, {}}, {"Ext", 1, {}}});
  }
  fs::path App(const std::string& relative) const { return dir / relative; }
  bool Exists(const std::string& relative) const { return fs::exists(App(relative)); }
};

}  // namespace torvan::integration::testing
