/*
 * Finds a file's MIME type by cutting the name at its last dot, lowering the letter case of that
 * ending and comparing it with a fixed table. The returned view points at static text, so it stays
 * valid after the name is gone.
 */
#include "util/mime.h"

#include <string>

#include "util/text.h"

namespace torvan::util {

std::string_view MimeType(std::string_view fileName) {
  struct Entry {
    std::string_view ext, type;
  };
  // Extensions must be entered in lower case and with their dot, because the lowered ending is
  // compared whole. An entry in capitals would never match.
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"}, {".xml", "application/xml"},
      {".xhtml", "application/xhtml+xml"},
      {".csv", "text/csv; charset=utf-8"},   {".png", "image/png"},
      {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                 {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},             {".ico", "image/x-icon"},
      {".webp", "image/webp"},               {".pdf", "application/pdf"},
      {".zip", "application/zip"},           {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},                 {".ogg", "audio/ogg"},
      {".mp4", "video/mp4"},                 {".webm", "video/webm"},
      {".woff", "font/woff"},                {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                  {".map", "application/json"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  // Only the last dot counts: site.min.JS is looked up as .js, and a.tar.gz as .gz, which is not
  // in the table and gets the general type. A dot in a folder name does no harm, since the ending
  // then contains a slash and matches nothing.
  auto dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = LowerCase(fileName.substr(dot));
    for (const auto& e : kTypes)
      if (e.ext == ext) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace torvan::util
