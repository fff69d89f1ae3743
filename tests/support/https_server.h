// A loopback HTTPS server for tests of clients (the launcher's updater): a certificate of its
// own for 127.0.0.1 made with the openssl program, one connection at a time on a thread of its
// own, answers by path. Every wait is bounded: a client's request is read for at most 5 s and a
// stalled answer checks every 50 ms whether the server is stopping.
//
// Example:
//   HttpsServer server(folder.path());
//   server.Route({"/latest", 200, "", bodyBytes});
//   server.Route({"/old", 302, server.Url("/latest")});
//   // the client trusts server.CertificateFile() and asks server.Url("/old")
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct HttpsRoute {
    HttpsRoute(std::string path = {}, int status = 200, std::string location = {}, std::vector<uint8_t> body = {},
               int32_t stallMs = 0, int32_t trickleMs = 0)
        : path(std::move(path)), status(status), location(std::move(location)), body(std::move(body)), stallMs(stallMs),
          trickleMs(trickleMs)
    {
    }
    std::string path;
    int status = 200;
    std::string location; // sent as Location when not empty
    std::vector<uint8_t> body;
    int32_t stallMs = 0;   // after the body's first byte, this long before the rest
    int32_t trickleMs = 0; // the body sent one byte at a time, this long apart
};

class HttpsServer {
public:
    // Makes the certificate and key in folder; throws std::runtime_error when it cannot.
    explicit HttpsServer(const std::string& folder);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    void Route(const HttpsRoute& route);
    std::string Url(const std::string& path) const;
    std::string PlainUrl(const std::string& path) const; // http:// on the same port
    const std::string& CertificateFile() const { return certificate_; }

private:
    void Serve();
    void Answer(int client);

    std::string certificate_;
    std::string key_;
    int listener_ = -1;
    uint16_t port_ = 0;
    void* context_ = nullptr; // SSL_CTX
    std::atomic<bool> stop_{false};
    std::mutex lock_; // guards routes_
    std::map<std::string, HttpsRoute> routes_;
    std::thread thread_;
};
