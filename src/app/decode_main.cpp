#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/DecodeCommand.h"
#include "app/DecodeOptions.h"
#include "app/LiveDecodeCommand.h"
#include "telemetry/LocaleSeparator.h"
#include "telemetry/SystemError.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const pelorin::ParsedOptions parsed = pelorin::ParseDecodeOptions(arguments);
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
    if (parsed.options->listen) {
        return pelorin::RunLiveDecodeCommand(*parsed.options, std::cerr);
    }
    int status = pelorin::RunDecodeCommand(*parsed.options, pelorin::LocaleDecimalSeparator(), std::cout, std::cerr);
    // Output the system still held could fail only now, on a full disk or a closed pipe.
    if (std::fclose(stdout) != 0 && std::cout) {
        std::cerr << "pelorin-decode: standard output: " << pelorin::SystemErrorText(errno) << '\n';
        status = pelorin::kExitFailure;
    }
    return status;
}
