/*
 * Runs pelorin-decode: parses the arguments, answers help and version, names the default packet
 * log when asked, then builds one output plan and hands it to the live link, the archive command,
 * the limit check or the capture decode. Qt is loaded only for --listen or when a chart is
 * actually drawn, through the module opened on demand. The exit status comes from the command run,
 * and becomes a failure when standard output cannot be closed.
 */
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ArchiveCommand.h"
#include "app/DecodeCommand.h"
#include "app/DecodeOptions.h"
#include "app/LimitCheckCommand.h"
#include "app/OutputPlan.h"
#include "app/QtDecodeModule.h"
#include "output/DefaultPacketLogPath.h"
#include "telemetry/LocaleSeparator.h"
#include "telemetry/SystemError.h"

namespace {

// Names the window's packet log as the run's, its folder made where missing;
// false, with the reason told, when there is none to write.
bool UseDefaultPacketLog(pelorin::DecodeOptions& options) {
    const std::string path = pelorin::ThisProgramPacketLogPath();
    if (path.empty()) {
        std::cerr << "pelorin-decode: no folder for the default packet log: neither XDG_DATA_HOME nor HOME names one\n";
        return false;
    }
    if (const pelorin::FileResult folder = pelorin::MakeFolderOf(path); !folder.Ok()) {
        std::cerr << "pelorin-decode: packet log folder " << folder.Text() << '\n';
        return false;
    }
    options.packetLogPath = path;
    return true;
}

// The module for what needs Qt, told on standard error when it cannot be
// opened.
const pelorin::QtDecodeFunctions* LoadQtModule(std::string_view option) {
    std::string error;
    const pelorin::QtDecodeFunctions* functions = pelorin::LoadQtDecodeModule(error);
    if (functions == nullptr) std::cerr << "pelorin-decode: " << option << ": " << error << '\n';
    return functions;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    pelorin::ParsedOptions parsed = pelorin::ParseDecodeOptions(arguments);
    if (!parsed.options) {
        std::cerr << "pelorin-decode: " << parsed.error << '\n' << pelorin::kDecodeUsage;
        return pelorin::kExitUsage;
    }
    if (parsed.options->help) {
        std::cout << pelorin::kDecodeHelp;
        return pelorin::kExitOk;
    }
    if (parsed.options->version) {
        std::cout << "pelorin-decode " PELORIN_VERSION " (build " PELORIN_BUILD ")\n";
        return pelorin::kExitOk;
    }
    // Done before the plan is made, so the plan sees the chosen packet log path in the options it
    // copies.
    if (parsed.options->packetLogDefault && !UseDefaultPacketLog(*parsed.options)) {
        return pelorin::kExitFailure;
    }
#ifdef PELORIN_WITH_CHARTS
    // The module is loaded only when a chart is drawn, so a run that never plots never loads Qt; a
    // missing module, or one built without charts, gives a failed file result with ENOENT instead
    // of ending the run.
    const pelorin::PlotWriter plotWriter = [](const pelorin::RecordStore& store, const pelorin::DecodeOptions& options,
                                              char decimalSeparator, std::ostream& err) {
        const pelorin::QtDecodeFunctions* qt = LoadQtModule("--plot");
        if (qt == nullptr || qt->writePlot == nullptr) {
            return pelorin::FileResult::Failed(ENOENT, options.plotPath.value_or(""), "not drawn: charts cannot be drawn");
        }
        return qt->writePlot(store, options, decimalSeparator, err);
    };
#else
    // An empty function, so static_cast<bool> below is false and Make is told no plot can be
    // drawn.
    const pelorin::PlotWriter plotWriter;
#endif
    // What the run writes is decided once, whatever its records come from.
    int status = pelorin::kExitOk;
    const std::optional<pelorin::OutputPlan> plan =
        pelorin::OutputPlan::Make(*parsed.options, static_cast<bool>(plotWriter), std::cerr, status);
    if (!plan) return status;
    // The live link takes the whole plan and its status is the run's; the close of standard output
    // below is not reached.
    if (parsed.options->listen) {
        const pelorin::QtDecodeFunctions* qt = LoadQtModule("--listen");
        return qt != nullptr ? qt->runLiveDecode(*plan, std::cerr) : pelorin::kExitFailure;
    }
    const char decimalSeparator = pelorin::LocaleDecimalSeparator();
    if (parsed.options->UsesArchiveCommand()) {
        status = pelorin::RunArchiveCommand(*plan, decimalSeparator, std::cout, std::cerr, plotWriter);
    } else if (plan->What() == pelorin::OutputPlan::Kind::Excursions) {
        status = pelorin::RunCaptureLimitCheck(*plan, decimalSeparator, std::cout, std::cerr);
    } else {
        status = pelorin::RunDecodeCommand(*plan, decimalSeparator, std::cout, std::cerr, plotWriter);
    }
    // Output the system still held could fail only now, on a full disk or a closed pipe.
    if (std::fclose(stdout) != 0 && std::cout) {
        std::cerr << "pelorin-decode: standard output: " << pelorin::SystemErrorText(errno) << '\n';
        status = pelorin::kExitFailure;
    }
    return status;
}
