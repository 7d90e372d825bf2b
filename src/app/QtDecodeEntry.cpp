// The entry point of pelorin-decode's Qt module (see QtDecodeModule.h).
#include "app/LiveDecodeCommand.h"
#include "app/QtDecodeModule.h"
#ifdef PELORIN_WITH_CHARTS
#include "app/PlotWriter.h"
#endif

// Exported with C linkage and default visibility so the loader finds it by its plain name; the
// table is static, so its address stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const pelorin::QtDecodeFunctions* PelorinQtDecodeFunctions() {
#ifdef PELORIN_WITH_CHARTS
    static constexpr pelorin::QtDecodeFunctions functions{pelorin::RunLiveDecodeCommand, pelorin::WritePlot};
#else
    // Without charts, writePlot is null, which the decode program's plot writer checks before
    // drawing.
    static constexpr pelorin::QtDecodeFunctions functions{pelorin::RunLiveDecodeCommand, nullptr};
#endif
    return &functions;
}
