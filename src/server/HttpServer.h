#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace pelorin {

// A request as the server's handler sees it: the body is whole, or
// `bodyTooLarge` says it was cut at the limit.
struct HttpRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> arguments;
    std::string contentType;
    std::string body;
    bool bodyTooLarge = false;
    std::string client;
    // Connections open when the request came, for the server's metrics.
    unsigned openConnections = 0;

    std::optional<std::string> Argument(const std::string& name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// One line a request, for the log: method, path, status, bytes, ms, client.
struct HttpExchange {
    std::string method;
    std::string path;
    int status = 0;
    std::size_t bytes = 0;
    double milliseconds = 0;
    std::string client;
};

// HTTP/1.1 through libmicrohttpd: a thread a connection (a handler may wait
// for its upload's commit), a cap on connections, a time-out on idle ones
// and a limit on bodies, so that a hostile client holds neither the
// server's memory nor its other clients.
class HttpServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;
    using Logger = std::function<void(const HttpExchange&)>;

    struct Limits {
        std::size_t mostBodyBytes = std::size_t{1} << 20;
        unsigned mostConnections = 1000;
        unsigned idleSeconds = 30;
    };

    // Listens on host:port (port 0: one the system picks); nothing, with
    // the reason in `error`, where it cannot.
    static std::unique_ptr<HttpServer> Start(const std::string& host, std::uint16_t port, Limits limits,
                                             Handler handle, Logger log, std::string& error);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const;
    // Takes no new connection; those open are still answered.
    void StopListening();

    // For the daemon's callbacks.
    struct Callbacks;

private:
    HttpServer(Limits limits, Handler handle, Logger log);
    HttpAnswer Handle(const HttpRequest& request) const;

    Limits limits_;
    Handler handle_;
    Logger log_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<unsigned> openConnections_{0};
};

}  // namespace pelorin
