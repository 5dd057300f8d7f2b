#pragma once
// The catalogue of the data server's remote methods: full names, parameters in wire order with
// their types, and the result type. Client wrappers, the data server and its command line all
// read this one table.

#include <span>
#include <string_view>

#include "data/wire.h"

namespace torvan::data {

inline constexpr std::string_view kMethodPrefix = "TServerMethods1.";

struct ParamSpec {
  std::string_view name;
  wire::Tag type;
};

struct MethodSpec {
  std::string_view name;  // without the prefix
  std::span<const ParamSpec> params;
  wire::Tag result;  // Null: no result
  bool calledByRuntime;
};

std::span<const MethodSpec> Methods();
// Looks a method up by full ("TServerMethods1.EchoString") or short name, exact letter case.
const MethodSpec* FindMethod(std::string_view name);
// Parameters the caller's session fills in: "Username"/"username" and "DataConnectString".
bool IsIdentityParam(std::string_view paramName);

}  // namespace torvan::data
