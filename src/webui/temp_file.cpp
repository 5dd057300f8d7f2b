#include "webui/temp_file.h"

#include <filesystem>

namespace torvan::webui {

TempFile::~TempFile() { remove(); }

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    remove();
    path_ = std::exchange(o.path_, {});
  }
  return *this;
}

void TempFile::remove() noexcept {
  if (path_.empty()) return;
  // The owner may have moved the file away already.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

}  // namespace torvan::webui
