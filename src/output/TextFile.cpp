/*
 * Writes all the bytes through one ReplacementFile and returns what Commit made of them.
 */
#include "output/TextFile.h"

#include "output/ReplacementFile.h"

namespace pelorin {

FileResult WriteTextFile(const std::string& path, std::string_view bytes) {
    ReplacementFile file(path);
    file.Write(bytes);
    return file.Commit();
}

}  // namespace pelorin
