#pragma once
// What of the public files folder may be served to browsers. An application folder holds, beside
// its pictures, the enciphered application information (with the database password) and the
// TEMP folder of cached page definitions and error files: those never leave the server (the
// pictures the runtime writes into TEMP for pages to show do).

#include <string_view>

namespace torvan::server {

// `relative` is the path below the public files folder with "/" separators, e.g.
// "SRC/demo/UIPicture/logo.png". False for SRC/<app>/VYX_APP_Info.txt and everything under
// SRC/<app>/TEMP except pictures directly in it, names compared without regard to ASCII case.
bool PublicFileAllowed(std::string_view relative);

}  // namespace torvan::server
