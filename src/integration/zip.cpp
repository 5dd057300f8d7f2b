/*
 * Builds one archive from a list of files through libzip. The loop only registers sources; their
 * data is read and compressed in zip_close, so the files must stay in place until then.
 */
#include "integration/zip.h"

#include <zip.h>

#include <string>

#include "util/new_file.h"

namespace torvan::integration {

util::Status ZipFiles(const std::filesystem::path& archive,
                      const std::vector<std::filesystem::path>& files) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  // Without a handle, the reason has to be built from the code alone.
  if (za == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return util::WriteFailure("cannot create the archive", archive, why);
  }
  // Drops everything added so far: nothing is written until zip_close succeeds.
  auto fail = [&](const std::filesystem::path& file) {
    // Copied first, because zip_discard frees the handle that owns the text.
    std::string why = zip_strerror(za);
    zip_discard(za);
    return util::Status::failure("cannot add '" + file.filename().string() + "' to the archive: " + why);
  };
  for (const auto& file : files) {
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    if (source == nullptr) return fail(file);
    const zip_int64_t index =
        zip_file_add(za, file.filename().c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The archive owns the source only after a successful add, so it is freed by hand just here.
    if (index < 0) {
      zip_source_free(source);
      return fail(file);
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
      return fail(file);
  }
  if (zip_close(za) != 0) {
    std::string why = zip_strerror(za);
    // A failed zip_close leaves the handle open.
    zip_discard(za);
    return util::WriteFailure("cannot write the archive", archive, why);
  }
  return util::Status::success();
}

}  // namespace torvan::integration
