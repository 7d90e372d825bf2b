#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelorin::test {

// A pelorin-server started on a free port of 127.0.0.1 with the arguments
// given, its standard error in `logPath`; stopped (SIGTERM, then SIGKILL)
// at the end. Port() is 0 where it did not come up.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& arguments, const std::string& logPath);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Sends the signal and waits for the end; the exit status, or -1 where
    // it did not exit (a signal ended it).
    int Stop(int signal);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

struct HttpReply {
    long status = 0;  // 0: no answer
    std::string body;
    std::string retryAfter;
};

// One request over a new connection; `body` is sent as given, with `contentType`.
HttpReply HttpPost(const std::string& url, const std::string& body,
                   const std::string& contentType = "application/x-www-form-urlencoded");
HttpReply HttpGet(const std::string& url);

}  // namespace pelorin::test
