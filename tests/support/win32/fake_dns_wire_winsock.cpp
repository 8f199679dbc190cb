// The fake endpoint's listener on Windows: plain HTTP over the Winsock listener. There is
// no TLS server here (no OpenSSL for mingw-w64), so the HTTPS endpoint never listens.
#include "support/fake_dns_wire.h"
#include "support/win32/http_listener.h"

namespace {

class WinsockWire : public FakeDnsWire {
  public:
    WinsockWire(Handler handler, bool https)
        : handler_(std::move(handler)),
          listener_([this](const ListenerRequest& request) { return serve(request); }) {
        if (!https) {
            listener_.start();
        }
    }
    ~WinsockWire() override { listener_.stop(); }

    int port() const override { return listener_.port(); }
    bool is_running() const override { return listener_.is_running(); }

  private:
    ListenerResponse serve(const ListenerRequest& request) {
        FakeRequest fake_request;
        fake_request.method = request.method;
        fake_request.target = request.target;
        fake_request.content_type = request.header("Content-Type");
        fake_request.body = request.body;
        const FakeReply reply = handler_(std::move(fake_request));

        ListenerResponse response;
        if (!reply.content_type.empty()) {
            response.headers.emplace_back("Content-Type", reply.content_type);
        }
        response.headers.insert(response.headers.end(), reply.headers.begin(), reply.headers.end());
        if (reply.status == 0) {
            // The head promises a body, then the connection closes without it.
            response.headers.emplace_back("Content-Length", "64");
            response.close = true;
        } else {
            response.status = reply.status;
            response.body = reply.body;
        }
        return response;
    }

    Handler handler_;
    HttpListener listener_;
};

}  // namespace

std::unique_ptr<FakeDnsWire> open_fake_dns_wire(FakeDnsWire::Handler handler,
                                                const std::string& cert_file, const std::string&) {
    return std::make_unique<WinsockWire>(std::move(handler), !cert_file.empty());
}
