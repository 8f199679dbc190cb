// Loopback HTTP and HTTPS servers for tests, on cpp-httplib's own listener (Linux).
#include "loopback_server.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Hands every accepted connection to a thread pool and counts it.
class CountingTaskQueue : public httplib::TaskQueue {
  public:
    // The counter is shared with Serving, so accepted_connections() can still read it whichever of
    // the two is destroyed first.
    explicit CountingTaskQueue(std::shared_ptr<std::atomic<int>> accepted)
        : accepted_(std::move(accepted)) {}
    // httplib enqueues one task per accepted connection, so each call counts one connection before
    // the pool serves it.
    void enqueue(std::function<void()> task) override {
        ++*accepted_;
        pool_.enqueue(std::move(task));
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    std::shared_ptr<std::atomic<int>> accepted_;
    // Up to 8 connections are served at the same time.
    httplib::ThreadPool pool_{8};
};

}  // namespace

// Holds what serves the routes here: the connection counter, the listening thread and a flag set
// once listen_after_bind returns.
struct LoopbackServer::Serving {
    std::shared_ptr<std::atomic<int>> accepted = std::make_shared<std::atomic<int>>(0);
    std::thread thread;
    std::atomic<bool> listen_ended{false};

    void count_connections(httplib::Server& server) {
        // The server calls this factory for its task queue, so every connection it accepts passes
        // through CountingTaskQueue.
        server.new_task_queue = [accepted = accepted] { return new CountingTaskQueue(accepted); };
        // Idle kept-alive connections are closed after 2 seconds.
        server.set_keep_alive_timeout(2);
    }
};

LoopbackServer::LoopbackServer()
    : server_(std::make_unique<httplib::Server>()), serving_(std::make_unique<Serving>()) {
    serving_->count_connections(*server_);
}

LoopbackServer::LoopbackServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.server_cert_file.c_str(),
                                                   certificates.server_key_file.c_str())),
      serving_(std::make_unique<Serving>()),
      secure_(true) {
    serving_->count_connections(*server_);
}

LoopbackServer::~LoopbackServer() {
    stop();
}

// Every failure returns through fail() with no thread left running, so a later stop() has nothing
// to join.
bool LoopbackServer::start() {
    failure_.clear();
    if (!server_->is_valid()) {
        // An HTTPS server whose certificate or key did not load never listens.
        return fail("the server is not valid (certificate or key not loaded)");
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        return fail(std::string("cannot bind 127.0.0.1: ") + std::strerror(errno));
    }
    // Cleared so that the wait below sees only the end of this listen.
    serving_->listen_ended = false;
    serving_->thread = std::thread([this] {
        server_->listen_after_bind();
        serving_->listen_ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until the accept loop runs, since stop() is only heard then; it gives up when
    // listening returns at once, or after 5 seconds, stopping and joining the thread first.
    while (!server_->is_running()) {
        if (serving_->listen_ended) {
            serving_->thread.join();
            return fail("the server stopped before it listened");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            server_->stop();
            serving_->thread.join();
            return fail("the server did not listen within 5 seconds");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Does nothing unless start() left a listening thread; server_->stop() makes listen_after_bind
// return so the join ends.
void LoopbackServer::stop() {
    if (serving_->thread.joinable()) {
        server_->stop();
        serving_->thread.join();
    }
}

int LoopbackServer::accepted_connections() const {
    return serving_->accepted->load();
}
