#pragma once

#include <iosfwd>
#include <string>

#include "app/DecodeOptions.h"
#include "app/OutputPlan.h"
#include "telemetry/FileResult.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// What pelorin-decode does with Qt: decoding live from a TNC and drawing
// charts. It lives in a module of its own, opened only for --listen and
// --plot, so that converting files never loads Qt's libraries: they take
// longer to load than a whole capture takes to convert.
struct QtDecodeFunctions {
    int (*runLiveDecode)(const OutputPlan& plan, std::ostream& err);
    // Null when the module was built without the window's chart library.
    FileResult (*writePlot)(const RecordStore& store, const DecodeOptions& options, char decimalSeparator,
                            std::ostream& err);
};

// The module's one entry point; its name is looked up with dlsym.
inline constexpr const char* kQtDecodeEntryPoint = "PelorinQtDecodeFunctions";
inline constexpr const char* kQtDecodeModuleName = "pelorin-decode-qt.so";

// Opens the module beside the program (a build tree or a portable copy),
// else where the package installs it relative to the program's folder. On
// failure returns null and says why in `error`.
const QtDecodeFunctions* LoadQtDecodeModule(std::string& error);

}  // namespace pelorin
