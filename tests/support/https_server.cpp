/*
 * Serves canned answers over TLS from a background thread. The constructor makes and loads the
 * certificate, binds a loopback port and starts Serve, which accepts one client at a time and
 * hands it to Answer. Tests add routes from their own thread, so the route map is shared under a
 * mutex, while an atomic stop flag lets the destructor end the waits early.
 */
#include "tests/support/https_server.h"

#include "tests/support/test_files.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int POLL_MS = 50;
constexpr int REQUEST_SECONDS = 5;
constexpr size_t MAX_REQUEST = 8192;

// The program's path along PATH, or the name alone.
std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    // Each pass tests one folder: with "/bin:/usr/bin" the first ends at 4 and the next starts at
    // 5. After the last folder, start passes the string's size and the loop ends.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

const char* StatusText(int status)
{
    return status == 200 ? "OK" : status == 302 ? "Found" : "Not Found";
}

} // namespace

HttpsServer::HttpsServer(const std::string& folder)
    : certificate_(folder + "/server-cert.pem"), key_(folder + "/server-key.pem")
{
    // Clients check an IP address against the certificate's alternative names, so the address is
    // given there as well as in the subject.
    const ProcessResult made = RunProgram(
        FindOnPath("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key_, "-out", certificate_,
                                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0)
        throw std::runtime_error("openssl could not make the test certificate: " + made.err);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_file(context, certificate_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key_.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test certificate does not load");
    context_ = context;
    // The port is left at 0, so the system picks a free one and getsockname reads it back for the
    // URLs.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port for the test server");
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the context and the listener straight away.
    thread_ = std::thread(&HttpsServer::Serve, this);
}

HttpsServer::~HttpsServer()
{
    // The order matters: the thread uses the listener and the context until it is joined, so both
    // are released only after that.
    stop_ = true;
    thread_.join();
    close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void HttpsServer::Route(const HttpsRoute& route)
{
    // Routes can be added or replaced while the server runs; an answer already under way keeps its
    // own copy.
    std::lock_guard<std::mutex> guard(lock_);
    routes_[route.path] = route;
}

std::string HttpsServer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpsServer::PlainUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::Serve()
{
    // A client that gives up mid-answer must not end the test program: the write fails instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask covers this thread only; the rest of the test program keeps its own signal
    // handling.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The timeout bounds how long an idle server takes to notice stop_.
        if (poll(&waiting, 1, POLL_MS) <= 0)
            continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // These limits apply to each blocking receive or send, the handshake included, so a silent
        // client cannot hold the thread forever.
        timeval timeout{REQUEST_SECONDS, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        Answer(client);
        close(client);
    }
}

void HttpsServer::Answer(int client)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, client);
    // A client that speaks plain HTTP to this port, as with PlainUrl, fails here and gets no HTTP
    // answer.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    std::string request;
    char buffer[1024];
    // The headers may arrive in several reads, so the blank line is searched for in all the text
    // so far. A failed read leaves the loop and what did arrive is still parsed.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST) {
        const int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        request.append(buffer, got);
    }
    // The path lies between the first two spaces: in "GET /latest HTTP/1.1" they are at 3 and 11,
    // giving the 7 characters from 4. Without two spaces the path is empty.
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    HttpsRoute route{path, 404};
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Looked up with count first, since indexing an unknown path would insert a default route
        // with status 200. The copy lets the lock go before any slow sending.
        if (routes_.count(path))
            route = routes_[path];
    }
    // Content-Length gives the whole body even when it is stalled or trickled, so the client knows
    // that more is due.
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + StatusText(route.status) +
                       "\r\nContent-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
    if (!route.location.empty())
        head += "Location: " + route.location + "\r\n";
    head += "\r\n";
    bool sent = SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0;
    size_t at = 0;
    if (sent && route.stallMs > 0 && !route.body.empty()) {
        sent = SSL_write(ssl, route.body.data(), 1) > 0;
        at = 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(route.stallMs);
        // Sleeping in short slices lets the destructor cut a long stall short.
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    // Trickled until the client gives up (the write fails) or the server stops.
    for (; sent && route.trickleMs > 0 && !stop_ && at < route.body.size(); ++at) {
        sent = SSL_write(ssl, route.body.data() + at, 1) > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(route.trickleMs));
    }
    // Sends whatever is left: the whole body normally, all but the first byte after a stall, or
    // the remainder when stopping ended a trickle.
    if (sent && at < route.body.size())
        SSL_write(ssl, route.body.data() + at, static_cast<int>(route.body.size() - at));
    SSL_shutdown(ssl);
    // This does not close the socket, which SSL_set_fd leaves to its owner; Serve closes it.
    SSL_free(ssl);
}
