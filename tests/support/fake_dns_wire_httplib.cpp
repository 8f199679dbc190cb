// The fake endpoint's listener on Linux: a cpp-httplib server (HTTP or HTTPS) in a thread.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/fake_dns_wire.h"

namespace {

// Owns a cpp-httplib server and the thread that runs its accept loop; port_ stays 0 whenever the
// constructor gives up early, which is how a caller of open_fake_dns_wire learns that nothing
// listens.
class HttplibWire : public FakeDnsWire {
  public:
    HttplibWire(Handler handler, const std::string& cert_file, const std::string& key_file)
        : handler_(std::move(handler)),
          server_(cert_file.empty()
                      ? std::make_unique<httplib::Server>()
                      : std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())) {
        // An SSLServer whose certificate or key did not load is invalid; returning here leaves no
        // thread and a port of 0.
        if (!server_->is_valid()) {
            return;
        }
        // Copies the parts of the httplib request into a FakeRequest, runs the handler on the
        // server's worker thread and turns its FakeReply into the response.
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            FakeRequest request;
            request.method = req.method;
            request.target = req.target;
            request.content_type = req.get_header_value("Content-Type");
            request.body = req.body;
            write(handler_(std::move(request)), res);
        };
        // Only the path "/" is routed, for GET and POST alike.
        server_->Get("/", serve);
        server_->Post("/", serve);
        const int port = server_->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            return;
        }
        port_ = port;
        // thread_done_ lets the wait below end if listen_after_bind returns without ever running
        // the accept loop.
        thread_ = std::thread([this] {
            server_->listen_after_bind();
            thread_done_ = true;
        });
        // stop() is only heard once the accept loop runs, so wait for it.
        while (!server_->is_running() && !thread_done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Joins only a thread that was started; stop() makes listen_after_bind return so the join can
    // end.
    ~HttplibWire() override {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const override { return port_; }
    bool is_running() const override { return server_->is_running(); }

  private:
    // A status of 0 sends the headers and then drops the connection; any other status goes out
    // with its body and content type.
    static void write(const FakeReply& reply, httplib::Response& res) {
        if (reply.status == 0) {
            // A provider that fails makes the server close the connection after the headers.
            res.set_content_provider(64, reply.content_type,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
        } else {
            res.status = reply.status;
            res.set_content(reply.body, reply.content_type);
        }
        // Extra headers are set for both kinds of reply, after the body and type.
        for (const auto& [name, value] : reply.headers) {
            res.set_header(name, value);
        }
    }

    Handler handler_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> thread_done_{false};
    int port_ = 0;
};

}  // namespace

std::unique_ptr<FakeDnsWire> open_fake_dns_wire(FakeDnsWire::Handler handler,
                                                const std::string& cert_file,
                                                const std::string& key_file) {
    return std::make_unique<HttplibWire>(std::move(handler), cert_file, key_file);
}
