#pragma once
// The data commands' test session with the import window and the transfer commands, and the
// independent readers of read_back.py.

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "data/transfer/import_commands.h"
#include "data/transfer/progress_form.h"
#include "unit/datacmds/datacmds_fixture.h"

namespace torvan::transfer::testing {

inline logic::CommandTable& TransferCommands() {
  static logic::CommandTable* table = [] {
    auto* t = new logic::CommandTable();
    logic::BindLogicCommands(*t);
    datacmds::BindDataCommands(*t);
    BindTransferCommands(*t);
    return t;
  }();
  return *table;
}

class TransferHost : public datacmds::testing::TestHost {
 public:
  const logic::CommandTable& Commands() const override { return TransferCommands(); }
  TMyProgressBarForm* ProgressBarForm() override {
    if (!form) form = std::make_unique<TMyProgressBarForm>(*this, env.session());
    return form.get();
  }
  std::unique_ptr<TMyProgressBarForm> form;
};

// Runs read_back.py with Debian's Python (where its openpyxl is) and parses what it prints.
inline nlohmann::json ReadBack(const std::string& args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TORVAN_READ_BACK + " " + args;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf;
  while (p && fgets(buf.data(), buf.size(), p.get()) != nullptr) out += buf.data();
  return out.empty() ? nlohmann::json() : nlohmann::json::parse(out);
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace torvan::transfer::testing
