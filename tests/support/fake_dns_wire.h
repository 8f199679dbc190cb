// The HTTP side of the fake cloud DNS endpoint: a listener on 127.0.0.1 that hands each
// request to the fake and writes back the reply it decided. One backend per system
// (cpp-httplib on Linux, Winsock on Windows); the fake itself is the same everywhere.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/form_codec.h"

// One request as it reached the endpoint.
struct FakeRequest {
    std::string method;                                // "GET" or "POST"
    std::string target;                                // path and raw query string
    std::string content_type;                          // the Content-Type header
    std::string body;                                  // the raw body
    FormParams params;                                 // decoded query and form body, in order sent
    std::string param(const std::string& name) const;  // "" when absent
};

// What goes back on the wire.
struct FakeReply {
    int status = 200;  // 0: the status line and headers go out, then the connection closes
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the type and length
};

class FakeDnsWire {
  public:
    // Called on a thread of the listener for each request (method, target, content type and
    // body filled in); it may block without holding up other connections.
    using Handler = std::function<FakeReply(FakeRequest)>;

    virtual ~FakeDnsWire() = default;
    // 0 when the listener could not start.
    virtual int port() const = 0;
    virtual bool is_running() const = 0;
};

// Plain HTTP when `cert_file` is empty, otherwise HTTPS with that PEM certificate and key.
// Never null; port() says whether it listens.
std::unique_ptr<FakeDnsWire> open_fake_dns_wire(FakeDnsWire::Handler handler,
                                                const std::string& cert_file,
                                                const std::string& key_file);
