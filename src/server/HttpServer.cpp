/*
 * Puts libmicrohttpd behind a request/answer handler. The daemon calls Access several times for
 * each request. The first call builds a RequestState from the headers, the calls that follow
 * append body chunks, and the last call queues the answer. Completed then logs that state and
 * frees it. Connection keeps an atomic count of open connections, and each request copies that
 * count. Start resolves the address and starts the daemon with one thread per connection; the
 * destructor stops it.
 */
#include "server/HttpServer.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>

namespace pelorin {
namespace {

using Clock = std::chrono::steady_clock;

// What the daemon keeps for a request between its calls.
struct RequestState {
    // Set on the first Access call, so the time logged includes the time spent receiving the body.
    Clock::time_point started = Clock::now();
    HttpRequest request;
    int status = 0;
    std::size_t answerBytes = 0;
    // Set by Queue. After an early 413 it stops the later Access calls for the same request from
    // queuing a second answer.
    bool answered = false;
};

std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return "?";
    // NI_NUMERICHOST gives the address as digits with no DNS lookup; "?" stands for any address
    // that cannot be read.
    char host[NI_MAXHOST];
    // Any family other than IPv6 is given the length of an IPv4 address.
    const socklen_t length =
        info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : static_cast<socklen_t>(sizeof(sockaddr_in));
    if (getnameinfo(info->client_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
    return host;
}

// Iteration callback for MHD_get_connection_values: arguments keep their order and their repeats,
// a null key or value becomes "", and MHD_YES continues the walk.
MHD_Result CollectArgument(void* arguments, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(arguments)
        ->emplace_back(key == nullptr ? "" : key, value == nullptr ? "" : value);
    return MHD_YES;
}

MHD_Result Queue(MHD_Connection* connection, RequestState& state, const HttpAnswer& answer) {
    MHD_Response* response =
        MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    // Destroying the response right after queuing releases this function's reference only; the
    // queued response stays with the connection.
    MHD_destroy_response(response);
    // Recorded for the log line that Completed writes.
    state.status = answer.status;
    state.answerBytes = answer.body.size();
    state.answered = true;
    return queued;
}

// The path with its query for the log, as the client sent it in meaning:
// the arguments joined again (the library gives them decoded).
std::string PathWithQuery(const HttpRequest& request) {
    // The decoded values are joined back unescaped: path /api/passes with from=2026-04-21 and
    // gap=30 logs as /api/passes?from=2026-04-21&gap=30.
    std::string path = request.path;
    for (std::size_t i = 0; i < request.arguments.size(); ++i) {
        path += i == 0 ? '?' : '&';
        path += request.arguments[i].first + "=" + request.arguments[i].second;
    }
    return path;
}

HttpAnswer TooLarge(std::size_t most) {
    // The limit is shown in whole MiB: the default 1 << 20 reads as 1.
    return {413, "application/json",
            "{\"error\":\"the body is over " + std::to_string(most >> 20) + " MiB; nothing was stored\"}\n", {}};
}

}  // namespace

// Returns the first argument with this name, so of gap=5&gap=9 only 5 is seen.
std::optional<std::string> HttpRequest::Argument(const std::string& name) const {
    for (const auto& [key, value] : arguments) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Nested in HttpServer so that the static C callbacks can reach its private limits, handler, log
// and counter.
struct HttpServer::Callbacks {
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* uploadData, std::size_t* uploadSize, void** perRequest) {
        auto& server = *static_cast<HttpServer*>(self);
        // The first call for a request brings only headers. Returning MHD_YES without an answer
        // tells the library to go on reading the body.
        if (*perRequest == nullptr) {
            auto* state = new RequestState;
            *perRequest = state;
            state->request.method = method;
            state->request.path = url;
            state->request.client = ClientAddress(connection);
            state->request.openConnections = server.openConnections_;
            const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
            state->request.contentType = type == nullptr ? "" : type;
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectArgument, &state->request.arguments);
            // A body said to be too large is refused before it is sent.
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            // An unreadable Content-Length converts to 0 and passes this check; the limit on
            // streamed chunks below still applies.
            if (length != nullptr && std::strtoull(length, nullptr, 10) > server.limits_.mostBodyBytes) {
                return Queue(connection, *state, TooLarge(server.limits_.mostBodyBytes));
            }
            return MHD_YES;
        }
        auto& state = *static_cast<RequestState*>(*perRequest);
        if (*uploadSize > 0) {
            std::string& body = state.request.body;
            // Past the limit, chunks are still consumed but dropped, so the client finishes
            // sending and then gets the 413.
            if (body.size() + *uploadSize > server.limits_.mostBodyBytes) {
                state.request.bodyTooLarge = true;
            } else {
                body.append(uploadData, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (state.answered) return MHD_YES;
        if (state.request.bodyTooLarge) return Queue(connection, state, TooLarge(server.limits_.mostBodyBytes));
        // Reached on the call with no data, once the body is whole. The handler runs on this
        // connection's own thread and may block it.
        return Queue(connection, state, server.Handle(state.request));
    }

    static void Connection(void* self, MHD_Connection*, void**, MHD_ConnectionNotificationCode change) {
        auto& server = *static_cast<HttpServer*>(self);
        // Updated from many connection threads at once, which is why openConnections_ is atomic.
        if (change == MHD_CONNECTION_NOTIFY_STARTED) ++server.openConnections_;
        if (change == MHD_CONNECTION_NOTIFY_CLOSED) --server.openConnections_;
    }

    static void Completed(void* self, MHD_Connection*, void** perRequest, MHD_RequestTerminationCode) {
        auto* state = static_cast<RequestState*>(*perRequest);
        // No state exists when Access never ran for this request, so there is nothing to log or
        // free.
        if (state == nullptr) return;
        auto& server = *static_cast<HttpServer*>(self);
        if (server.log_) {
            const std::chrono::duration<double, std::milli> taken = Clock::now() - state->started;
            server.log_({state->request.method, PathWithQuery(state->request), state->status, state->answerBytes,
                         taken.count(), state->request.client});
        }
        delete state;
        *perRequest = nullptr;
    }
};

HttpAnswer HttpServer::Handle(const HttpRequest& request) const {
    // Nothing may unwind into the library's C code: a failure is a 500.
    try {
        // Runs on a daemon thread called from C code, so an exception that escaped here would
        // unwind through the library.
        return handle_(request);
    } catch (const std::exception&) {
        return {500, "application/json", "{\"error\":\"the server failed on this request\"}\n", {}};
    }
}

HttpServer::HttpServer(Limits limits, Handler handle, Logger log)
    : limits_(limits), handle_(std::move(handle)), log_(std::move(log)) {}

std::unique_ptr<HttpServer> HttpServer::Start(const std::string& host, std::uint16_t port, Limits limits,
                                              Handler handle, Logger log, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE with a host gives that host's addresses. Only the first result is bound, and its
    // family decides whether IPv6 is used.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0) {
        error = "cannot listen on " + host + ": " + gai_strerror(failed);
        return nullptr;
    }
    // Created before the daemon, because every callback receives server.get() as `self`.
    std::unique_ptr<HttpServer> server(new HttpServer(limits, std::move(handle), std::move(log)));
    const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC |
                           (found->ai_family == AF_INET6 ? MHD_USE_IPv6 : 0);
    server->daemon_ = MHD_start_daemon(
        flags, port, nullptr, nullptr, &Callbacks::Access, server.get(), MHD_OPTION_SOCK_ADDR, found->ai_addr,
        MHD_OPTION_CONNECTION_LIMIT, limits.mostConnections, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, server.get(), MHD_OPTION_NOTIFY_CONNECTION,
        &Callbacks::Connection, server.get(), MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
        MHD_OPTION_END);
    // The library binds during MHD_start_daemon, so the resolved address is no longer needed once
    // the call returns, whether it succeeded or not.
    freeaddrinfo(found);
    if (server->daemon_ == nullptr) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + " (in use, or not an address of this machine)";
        return nullptr;
    }
    return server;
}

HttpServer::~HttpServer() {
    // Runs before the members are destroyed, so the daemon's threads are stopped while the
    // handler, logger and counter they use still exist.
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

std::uint16_t HttpServer::Port() const {
    // After a start on port 0, this reports the port that the system picked.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

void HttpServer::StopListening() {
    // The library stops accepting and hands back the listening socket for the caller to close. The
    // MHD_USE_ITC flag set in Start is what lets the internal thread be told of this.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET) ::close(listening);
}

}  // namespace pelorin
