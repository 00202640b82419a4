/*
 * Chooses a reader for a path from its name, after a file-system check that refuses anything that
 * exists but is neither a folder nor a regular file, and any regular file over kMaxLoadBytes.
 */
#include "files/open_route.h"

#include "base/ascii.h"
#include "platform/file_system.h"

namespace quern {

bool isWorkbookName(const std::string& path) {
  return path.size() > 5 && (endsWithIgnoringCase(path, ".xlsx") || endsWithIgnoringCase(path, ".xlsm"));
}

bool isDelimitedName(const std::string& path) {
  static const char* const kEndings[] = {".csv", ".tsv", ".tab", ".txt"};
  if (path.size() < 5) return false;
  for (const char* e : kEndings)
    if (endsWithIgnoringCase(path, e)) return true;
  return false;
}

bool openRoute(const std::string& path, OpenRoute* route, std::string* message) {
  const PathInfo info = inspectPath(path);
  // A missing path or a folder fails the first test and goes on to be routed by name. A 2 GiB
  // regular file gets "is too large to be a sheet", and a pipe gets "is not a regular file".
  if (info.exists && !info.directory && (!info.regular || info.size > kMaxLoadBytes)) {
    *message = path + (info.regular ? " is too large to be a sheet" : " is not a regular file");
    return false;
  }
  *route = isWorkbookName(path)    ? OpenRoute::Workbook
           : isDelimitedName(path) ? OpenRoute::Delimited
                                   : OpenRoute::Sheet;
  return true;
}

}  // namespace quern
