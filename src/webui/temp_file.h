#pragma once
// TempFile: a server file that is removed when its owner lets it go, on every path.
#include <string>
#include <utility>

namespace torvan::webui {

class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile();
  TempFile(TempFile&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  TempFile& operator=(TempFile&& o) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  void remove() noexcept;
  std::string path_;  // empty once moved from
};

}  // namespace torvan::webui
