#include "ServerProcess.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/TempFolder.h"

extern char** environ;

namespace pelorin::test {
namespace {

// Returning the full size * count tells libcurl every byte was taken; anything less would abort
// the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* reply) {
    const std::string line(data, size * count);
    // Called once per header line, CRLF included; 12 is the length of the prefix, so a Retry-After
    // line of 120 leaves "120" after trimming. The match is case-sensitive.
    if (line.rfind("Retry-After:", 0) == 0) {
        std::string value = line.substr(12);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n ") + 1);
        static_cast<HttpReply*>(reply)->retryAfter = value;
    }
    return size * count;
}

HttpReply Exchange(const std::string& url, const std::string* body, const std::string& contentType) {
    HttpReply reply;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (body != nullptr) {
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // The explicit size keeps curl from measuring the body with strlen, so bodies with zero
        // bytes inside are sent whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    // A connection failure or timeout leaves status as HttpReply starts it.
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::string& logPath)
    : logPath_(logPath) {
    std::vector<std::string> words{PELORIN_SERVER_BINARY, "--listen", "127.0.0.1:0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into words, so words must outlive the posix_spawn call.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating the log means a listening line cannot come from an earlier run.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    // At most 1000 polls 10 ms apart, about 10 s; a child that keeps running but never prints the
    // line leaves port_ at 0 with pid_ kept.
    for (int wait = 0; wait < 1000 && port_ == 0; ++wait) {
        std::smatch found;
        const std::string log = ReadFileBytes(logPath);
        if (std::regex_search(log, found, listening)) {
            port_ = std::stoi(found[1]);
        } else if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0 && Stop(SIGTERM) == -2) Stop(SIGKILL);
}

std::string ServerProcess::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns the exit code, -1 with no child or one ended by a signal, or -2 if still running after
// about 10 s; reaping sets pid_ to -1 so the destructor skips it.
int ServerProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    for (int wait = 0; wait < 1000; ++wait) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;  // still running
}

HttpReply HttpPost(const std::string& url, const std::string& body, const std::string& contentType) {
    return Exchange(url, &body, contentType);
}

HttpReply HttpGet(const std::string& url) { return Exchange(url, nullptr, {}); }

}  // namespace pelorin::test
