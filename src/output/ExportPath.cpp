/*
 * Builds export file names from a capture's path. The extension is swapped or appended in the file
 * name only, never in the folders. The table CSV's name comes from the plain CSV name by cutting
 * its ".csv" and adding "-table.csv".
 */
#include "output/ExportPath.h"

namespace pelorin {

std::string ExportFileName(std::string_view capturePath, std::string_view extension) {
    const std::size_t slash = capturePath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = capturePath.rfind('.');
    // A dot that leads the name marks a hidden file, not an extension.
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    std::string exportPath(capturePath.substr(0, hasExtension ? dot : capturePath.size()));
    exportPath += '.';
    exportPath += extension;
    // Reached when the capture already has the export's extension: "run.csv" would name itself, so
    // it becomes "run.csv.csv".
    if (exportPath == capturePath) {
        exportPath += '.';
        exportPath += extension;
    }
    return exportPath;
}

std::string TableExportFileName(std::string_view capturePath) {
    const std::string csv = ExportFileName(capturePath, "csv");
    // The CSV name always ends in ".csv", so cutting 4 characters leaves its stem. For "run.csv"
    // the stem is "run.csv" and the result is "run.csv-table.csv".
    return csv.substr(0, csv.size() - 4) + "-table.csv";
}

}  // namespace pelorin
