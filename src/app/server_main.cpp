// pelorin-server: the team's telemetry server, HTTP over the mission archive.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/OpenArchive.h"
#include "output/DefaultPacketLogPath.h"
#include "server/ArchiveReaders.h"
#include "server/CommitQueue.h"
#include "server/HttpServer.h"
#include "server/ServerMetrics.h"
#include "server/TelemetryService.h"
#include "telemetry/UtcTime.h"
#include "telemetry/Utf8Text.h"

namespace {

using namespace pelorin;

// Printed for --help or -h, and after an unknown option.
constexpr const char* kUsage =
    "Usage: pelorin-server [--archive PATH|postgresql://...] [--listen HOST:PORT]\n"
    "                      [--norad ID] [--mission-start DATE] [--archive-other-frames] [--read-only]\n"
    "                      [--rate N]\n"
    "Serves the mission archive over HTTP: stations send frames to POST /api/telemetry/\n"
    "(a form) or POST /api/frames (JSON Lines); GET /api/passes and /api/channels/N read\n"
    "the mission; GET /api/health tells whether the archive answers; GET /metrics counts.\n"
    "  --archive PATH        the archive (else PELORIN_ARCHIVE, else the default one)\n"
    "  --listen HOST:PORT    where to listen (default 127.0.0.1:8073; port 0 picks a free one)\n"
    "  --norad ID            take frames of this NORAD catalogue number only (default: any)\n"
    "  --mission-start DATE  refuse frames received before this (default 2000-01-01)\n"
    "  --archive-other-frames  keep other stations' frames too (never decoded)\n"
    "  --read-only           serve reads only: every POST is refused\n"
    "  --rate N              uploads a client may send a second, ten times that at once (default 50; 0: any)\n";

// Connections for reads at once; more requests wait for one.
constexpr std::size_t kReadConnections = 4;

// Fields start at their defaults and are changed by the flags given; an empty archive is replaced
// by the program's default after parsing.
struct ServerOptions {
    std::string archive;
    std::string host = "127.0.0.1";
    std::uint16_t port = 8073;
    TelemetryService::Options service;
};

// Splits at the last colon so an IPv6 host keeps its own colons: "[::1]:8080" gives host "::1" and
// port 8080, the brackets stripped only around more than two characters. An empty host, an empty,
// non-digit or over five-digit port, or one above 65535 is refused, and the options are changed
// only on success.
bool SplitListen(std::string_view text, ServerOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string host(text.substr(0, colon));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port(text.substr(colon + 1));
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    // At most five digits, so stoul cannot throw or overflow here.
    const unsigned long number = std::stoul(port);
    if (number > 65535) return false;
    options.host = host;
    options.port = static_cast<std::uint16_t>(number);
    return true;
}

// The options, or nothing after telling why (exit 2).
std::optional<ServerOptions> ParseOptions(const std::vector<std::string_view>& arguments) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        // Takes the next argument as the value and advances i past it, so a value is never read as
        // an option; after the last argument it gives nothing.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (name == "--archive-other-frames") {
            options.service.keepOtherFrames = true;
        } else if (name == "--read-only") {
            options.service.readOnly = true;
        } else if (name == "--archive" || name == "--listen" || name == "--norad" || name == "--mission-start" ||
                   name == "--rate") {
            const auto text = value();
            if (!text) {
                std::cerr << "pelorin-server: " << name << " needs a value\n";
                return std::nullopt;
            }
            // An option given twice keeps its last value.
            if (name == "--archive") options.archive = *text;
            if (name == "--norad") options.service.rules.norad = *text;
            if (name == "--listen" && !SplitListen(*text, options)) {
                std::cerr << "pelorin-server: --listen needs HOST:PORT, not " << *text << '\n';
                return std::nullopt;
            }
            if (name == "--rate") {
                const std::string rate(*text);
                // At most six digits, so the rate stays below a million uploads a second and stod
                // reads it exactly.
                if (rate.empty() || rate.size() > 6 || rate.find_first_not_of("0123456789") != std::string::npos) {
                    std::cerr << "pelorin-server: --rate needs a whole number of uploads a second, not " << rate << '\n';
                    return std::nullopt;
                }
                options.service.uploadsPerSecond = std::stod(rate);
                // The burst is ten times the rate: --rate 5 allows 50 uploads at once.
                options.service.uploadBurst = 10 * options.service.uploadsPerSecond;
            }
            if (name == "--mission-start") {
                // Read as the start of the range the text names, then floored to whole
                // milliseconds.
                const auto start = ParseTypedTime(*text, RangeEnd::Start);
                if (!start) {
                    std::cerr << "pelorin-server: --mission-start needs a UTC date such as 2026-04-01, not " << *text << '\n';
                    return std::nullopt;
                }
                options.service.rules.missionStartMs = FloorMilliseconds(*start);
            }
        } else {
            std::cerr << "pelorin-server: unknown option " << name << "\n" << kUsage;
            return std::nullopt;
        }
    }
    // The default applies only when --archive is absent or empty; the default may itself be empty,
    // which main refuses with exit 2.
    if (options.archive.empty()) options.archive = ThisProgramArchivePath();
    return options;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The duration is rounded to the nearest millisecond by adding a half before truncating: 12.6 ms
// is logged as 13ms.
void LogExchange(const HttpExchange& exchange) {
    // One line a request, with its query (no request of this API carries a
    // secret); a client's newline or escape code is written escaped, so no
    // request can forge a line of the log.
    std::cerr << EscapeControlCharacters(exchange.method) << ' ' << EscapeControlCharacters(exchange.path) << ' '
              << exchange.status << ' ' << exchange.bytes << ' ' << static_cast<long long>(exchange.milliseconds + 0.5)
              << "ms " << exchange.client << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // Help and version are answered before any parsing, wherever they stand among the arguments,
    // and exit 0.
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "pelorin-server " << PELORIN_VERSION << '\n';
            return 0;
        }
    }
    const auto options = ParseOptions(arguments);
    // Exit 2 for usage errors; failures to open the archive or to listen exit 1.
    if (!options) return 2;
    if (options->archive.empty()) {
        std::cerr << "pelorin-server: no archive: name one with --archive or PELORIN_ARCHIVE\n";
        return 2;
    }
    // SIGTERM and SIGINT are waited for below; the server's threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked in the main thread before any other thread starts, so every thread made later
    // inherits the mask and only sigwait below takes these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that closes its connection during a reply then gives a write error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // The archive is opened before anything listens: a server that cannot
    // write says so at once, not at its first upload.
    // A public mirror never writes: its archive is looked at read-only.
    const ArchiveUse use = options->service.readOnly ? ArchiveUse::Read : ArchiveUse::Write;
    ArchiveResult opened;
    auto first = OpenMissionArchive(options->archive, opened, {}, use);
    if (first == nullptr) {
        std::cerr << "pelorin-server: " << opened.error << '\n';
        return 1;
    }
    // Its name never holds a password, unlike an address as typed.
    const std::string archiveName = first->Name();
    // The address as typed is kept for the later connections, which need any password it holds.
    const std::string archivePath = options->archive;
    ServerMetrics metrics;
    // The first archive opened is handed to the commit queue's first open and moved out, leaving
    // first null, so any later open connects afresh. The opener captures first by reference, so it
    // relies on first living as long as main.
    CommitQueue commits(
        [archivePath, use, &first](ArchiveResult& result) {
            if (first != nullptr) return std::move(first);
            return OpenMissionArchive(archivePath, result, {}, use);
        },
        [&metrics](double seconds) { metrics.CountCommit(seconds); });
    // Reads have connections of their own, so that a long read never holds
    // up an upload; a public mirror opens them read-only.
    ArchiveReaders readers(
        [archivePath, use](ArchiveResult& result) { return OpenMissionArchive(archivePath, result, {}, use); },
        kReadConnections);
    MissionReads reads(readers);
    TelemetryService service(commits, reads, metrics, options->service, NowMs);
    std::string error;
    // Port 0 lets the system choose; Port() below reports the one bound.
    auto http = HttpServer::Start(options->host, options->port, {},
                                  [&service](const HttpRequest& request) { return service.Answer(request); },
                                  LogExchange, error);
    if (http == nullptr) {
        std::cerr << "pelorin-server: " << error << '\n';
        return 1;
    }
    // Flushed so the listening line is written before the main thread waits.
    std::cerr << "pelorin-server: listening on " << options->host << ':' << http->Port() << " with the "
              << archiveName << '\n'
              << std::flush;
    int signalNumber = 0;
    // The main thread sleeps here until SIGTERM or SIGINT arrives; which of the two it was is not
    // used.
    sigwait(&stopSignals, &signalNumber);
    // Uploads under way are committed and answered; then the server ends.
    http->StopListening();
    commits.Finish();
    http.reset();
    std::cerr << "pelorin-server: stopped\n";
    return 0;
}
