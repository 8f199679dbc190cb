// The fake cloud DNS endpoint: its lock, traffic records, forced failures and held answers,
// the same on every system; fake_dns_wire.h carries the requests to it.
#include "support/fake_dns_api.h"

#include <chrono>
#include <cstdio>

namespace {

// Compares case-blind against the form type, folding only the content type's capitals. The type
// must then end or go on with ';' or ' ', so "Application/x-www-form-urlencoded; charset=utf-8"
// passes and "application/x-www-form-urlencodedx" does not.
bool is_form_content_type(const std::string& content_type) {
    static const std::string kForm = "application/x-www-form-urlencoded";
    if (content_type.size() < kForm.size()) {
        return false;
    }
    for (size_t i = 0; i < kForm.size(); ++i) {
        char c = content_type[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kForm[i]) {
            return false;
        }
    }
    return content_type.size() == kForm.size() || content_type[kForm.size()] == ';' ||
           content_type[kForm.size()] == ' ';
}

// "Fri, 11 Dec 2026 13:24:05 GMT".
// Written by hand: strftime would follow the process locale, which Qt sets.
std::string http_date(std::int64_t unix_seconds) {
    // Day zero of Unix time was a Thursday, so the list starts there, indexed by the day count
    // modulo 7.
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Floor division for negative times: -1 second gives rest 86399 on day -1, not rest -1 on day
    // 0.
    std::int64_t days = unix_seconds / 86400;
    std::int64_t rest = unix_seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // std::chrono turns the day count into a civil year, month and day.
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    char text[64];
    // Adding 7 before the second % 7 keeps the weekday index from going negative for days before
    // zero.
    std::snprintf(text, sizeof text, "%s, %02u %s %d %02d:%02d:%02d GMT",
                  kDays[((days % 7) + 7) % 7], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

}  // namespace

// Empty text when the request has no such parameter.
std::string FakeRequest::param(const std::string& name) const {
    const std::string* value = find_param(params, name);
    return value == nullptr ? std::string() : *value;
}

// Empty certificate and key files make the wire plain HTTP. The serve callback captures this
// object, so it can only be used while the object lives.
FakeDnsApi::FakeDnsApi()
    : wire_(open_fake_dns_wire([this](FakeRequest request) { return serve(std::move(request)); },
                               "", "")) {}

FakeDnsApi::FakeDnsApi(const std::string& cert_file, const std::string& key_file)
    : https_(true),
      wire_(open_fake_dns_wire([this](FakeRequest request) { return serve(std::move(request)); },
                               cert_file, key_file)) {}

// Wakes any request held in serve before the wire is reset, so that request stops waiting instead
// of running out its ten seconds.
FakeDnsApi::~FakeDnsApi() {
    release_held();
    wire_.reset();
}

bool FakeDnsApi::is_running() const {
    return wire_->is_running();
}

int FakeDnsApi::port() const {
    return wire_->port();
}

std::string FakeDnsApi::url() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + "/";
}

void FakeDnsApi::set_access_key(const std::string& id, const std::string& secret) {
    std::lock_guard lock(mutex_);
    service_.set_access_key(id, secret);
}

std::string FakeDnsApi::add_domain(const std::string& name, const std::string& puny_code) {
    std::lock_guard lock(mutex_);
    return service_.add_domain(name, puny_code);
}

std::string FakeDnsApi::add_record(const std::string& domain, const std::string& rr,
                                   const std::string& value, const std::string& type,
                                   const std::string& status, const std::string& record_id) {
    FakeRecord record;
    record.domain_name = domain;
    record.rr = rr;
    record.value = value;
    record.type = type;
    record.status = status;
    record.record_id = record_id;
    return add_record(record);
}

std::string FakeDnsApi::add_record(const FakeRecord& record) {
    std::lock_guard lock(mutex_);
    return service_.add_record(record);
}

std::optional<FakeRecord> FakeDnsApi::record(const std::string& record_id) const {
    std::lock_guard lock(mutex_);
    return service_.find_record(record_id);
}

std::vector<FakeRecord> FakeDnsApi::records(const std::string& domain) const {
    std::lock_guard lock(mutex_);
    return service_.records_of(domain);
}

bool FakeDnsApi::change_record(const std::string& record_id,
                               const std::function<void(FakeRecord&)>& edit) {
    std::lock_guard lock(mutex_);
    return service_.change_record(record_id, edit);
}

bool FakeDnsApi::remove_record(const std::string& record_id) {
    std::lock_guard lock(mutex_);
    return service_.remove_record(record_id);
}

// Queues `times` identical raw replies. Each request whose action matches, or any request when
// `action` is empty, takes the first matching one in queue order.
void FakeDnsApi::answer_next(int http_status, const std::string& body,
                             const std::string& content_type, const std::string& location,
                             int times, const std::string& action, bool dated) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) {
        Fault fault;
        fault.action = action;
        fault.http_status = http_status;
        fault.raw = true;
        fault.body = body;
        fault.content_type = content_type;
        fault.location = location;
        fault.dated = dated;
        faults_.push_back(fault);
    }
}

void FakeDnsApi::set_date_header(bool on) {
    std::lock_guard lock(mutex_);
    date_header_ = on;
}

void FakeDnsApi::set_padding_header(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    padding_header_ = bytes;
}

void FakeDnsApi::set_clock(std::function<std::int64_t()> unix_seconds) {
    std::lock_guard lock(mutex_);
    service_.set_clock(std::move(unix_seconds));
}

void FakeDnsApi::refuse_host_record(const std::string& rr) {
    std::lock_guard lock(mutex_);
    service_.refuse_host_record(rr);
}

void FakeDnsApi::set_update_quota(int updates) {
    std::lock_guard lock(mutex_);
    service_.set_update_quota(updates);
}

// An empty action counts every request.
int FakeDnsApi::request_count(const std::string& action) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const FakeRequest& request : requests_) {
        count += action.empty() || request.param("Action") == action ? 1 : 0;
    }
    return count;
}

// answers_ lines up with requests_ by index, because serve pushes one of each under the same lock.
int FakeDnsApi::accepted_count(const std::string& action) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (size_t i = 0; i < requests_.size(); ++i) {
        bool matches = action.empty() || requests_[i].param("Action") == action;
        count += matches && answers_[i].http_status == 200 ? 1 : 0;
    }
    return count;
}

// Only answers that carry an error code are listed, in order of arrival.
std::vector<std::string> FakeDnsApi::error_codes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> codes;
    for (const FakeAnswer& answer : answers_) {
        if (!answer.code.empty()) {
            codes.push_back(answer.code);
        }
    }
    return codes;
}

std::vector<FakeRequest> FakeDnsApi::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns an empty request when none has come yet.
FakeRequest FakeDnsApi::last_request() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? FakeRequest() : requests_.back();
}

// last_request takes the lock itself, so this method takes none.
std::string FakeDnsApi::last_param(const std::string& name) const {
    return last_request().param(name);
}

FakeAnswer FakeDnsApi::last_answer() const {
    std::lock_guard lock(mutex_);
    return answers_.empty() ? FakeAnswer() : answers_.back();
}

// Queued faults and an armed hold are kept; only the record of traffic is cleared.
void FakeDnsApi::clear_traffic() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    answers_.clear();
}

void FakeDnsApi::fail_next(const std::string& code, const std::string& message, int http_status,
                           int times, const std::string& action) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) {
        Fault fault;
        fault.action = action;
        fault.http_status = http_status;
        fault.code = code;
        fault.message = message;
        faults_.push_back(fault);
    }
}

// A dropped request gets status 0, and serve then sends a head with no body.
void FakeDnsApi::drop_next(int times, const std::string& action) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) {
        Fault fault;
        fault.action = action;
        fault.drop = true;
        faults_.push_back(fault);
    }
}

// Arms a single hold. The next matching request records its answer, then waits in serve before
// replying until release_held or ten seconds.
void FakeDnsApi::hold_next(const std::string& action) {
    std::lock_guard lock(mutex_);
    hold_armed_ = true;
    hold_action_ = action;
}

bool FakeDnsApi::holding() const {
    std::lock_guard lock(mutex_);
    return holding_;
}

void FakeDnsApi::release_held() {
    {
        std::lock_guard lock(mutex_);
        hold_armed_ = false;
        holding_ = false;
    }
    held_.notify_all();
}

void FakeDnsApi::set_observer(std::function<void(const FakeRequest&, const FakeAnswer&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Callers must hold mutex_. The first queued fault that fits wins: with [UpdateDomainRecord, any]
// queued, a DescribeDomainRecords request takes the second one and leaves the first.
std::optional<FakeDnsApi::Fault> FakeDnsApi::take_fault(const std::string& action) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->action.empty() || it->action == action) {
            Fault fault = *it;
            faults_.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

// Query parameters come first and form-body parameters are appended after them, so both sets reach
// the service in that order.
FakeReply FakeDnsApi::serve(FakeRequest request) {
    size_t query = request.target.find('?');
    if (query != std::string::npos) {
        request.params = decode_form(std::string_view(request.target).substr(query + 1));
    }
    // As on the service, a POST body is read as parameters only when it is declared a form.
    if (request.method == "POST" && is_form_content_type(request.content_type)) {
        FormParams body = decode_form(request.body);
        request.params.insert(request.params.end(), body.begin(), body.end());
    }

    FakeAnswer answer;
    std::function<void(const FakeRequest&, const FakeAnswer&)> observer;
    FakeReply reply;
    reply.content_type = "application/json;charset=utf-8";
    std::string location;
    bool dated = true;
    std::size_t padding = 0;
    std::int64_t now = 0;
    bool held_here = false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        std::optional<Fault> fault = take_fault(request.param("Action"));
        // No Date header when the setting is off or when the fault taken asks for none.
        dated = date_header_ && (!fault || fault->dated);
        padding = padding_header_;
        // The time is read under the lock so that the Date header follows the service clock set by
        // set_clock.
        now = service_.now();
        if (fault && fault->drop) {
            answer = {0, "", ""};
        } else if (fault && fault->raw) {
            answer = {fault->http_status, fault->body, ""};
            reply.content_type = fault->content_type;
            location = fault->location;
        } else if (fault) {
            answer = service_.error(fault->http_status, fault->code, fault->message);
        } else {
            answer = service_.handle(request.method, request.params);
        }
        answers_.push_back(answer);
        // The observer is copied under the lock and called after it is released, so it may use
        // this object's locking methods.
        observer = observer_;
        // Only one request takes the hold, since it is disarmed at once; an empty action takes the
        // next request of any kind.
        if (hold_armed_ && (hold_action_.empty() || hold_action_ == request.param("Action"))) {
            hold_armed_ = false;
            holding_ = true;
            held_here = true;
        }
    }
    reply.status = answer.http_status;
    if (answer.http_status == 0) {
        // The head promises a body that never comes.
        reply.content_type = "application/json";
    } else {
        reply.body = answer.body;
    }
    if (dated) {
        reply.headers.emplace_back("Date", http_date(now));
    }
    if (!location.empty()) {
        reply.headers.emplace_back("Location", location);
    }
    if (padding > 0) {
        reply.headers.emplace_back("X-Padding", std::string(padding, 'p'));
    }
    // The observer sees the request with its decoded parameters and the answer as recorded.
    if (observer) {
        observer(request, answer);
    }
    if (held_here) {
        // wait_for releases the lock while it waits, so release_held can take it. The reply goes
        // out only after release or ten seconds.
        std::unique_lock lock(mutex_);
        held_.wait_for(lock, std::chrono::seconds(10), [this] { return !holding_; });
    }
    return reply;
}
