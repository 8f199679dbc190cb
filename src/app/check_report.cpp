// The report as a run of fields, each "<length>:<bytes>", between a first and a last mark.
#include "app/check_report.h"

#include <charconv>

namespace {

// The opening mark: a report whose first field is anything else is rejected before any state is
// read.
const Text kFirst = "ddns-check-report";
const Text kLast = "end";

// Each field is its decimal byte length, a colon, then the bytes themselves, so "abc" becomes
// "3:abc" and an empty text "0:". Because of the length prefix, a field may hold colons or any
// other bytes.
void put(Text& out, const Text& field) {
    out += std::to_string(field.size()) + ":" + field;
}

void put_number(Text& out, std::int64_t number) {
    put(out, std::to_string(number));
}

// Keeps a copy of the bytes and a cursor `at_` that moves past each field read. A failed read
// leaves the cursor where it was, and the caller gives up on the whole report.
class Reader {
  public:
    explicit Reader(const Bytes& bytes) : data_(bytes.begin(), bytes.end()) {}

    bool field(Text& out) {
        const std::size_t colon = data_.find(':', at_);
        // Rejects a missing colon, an empty length, or a length longer than nine digits. The limit
        // keeps the parsed length below one billion.
        if (colon == Text::npos || colon == at_ || colon - at_ > 9) {
            return false;
        }
        std::size_t length = 0;
        const char* first = data_.data() + at_;
        const char* last = data_.data() + colon;
        const auto [end, error] = std::from_chars(first, last, length);
        // The length must be all digits and fit in what follows the colon. For "5:ab", the colon
        // is at 1 and the size is 4, so only 2 bytes remain and 5 is refused.
        if (error != std::errc() || end != last || length > data_.size() - colon - 1) {
            return false;
        }
        out = data_.substr(colon + 1, length);
        at_ = colon + 1 + length;
        return true;
    }

    // The field is parsed as a signed 64-bit decimal, so "-3" is accepted, then converted to
    // `Number`. An empty field fails.
    template <typename Number>
    bool number(Number& out) {
        Text text;
        std::int64_t value = 0;
        if (!field(text) || text.empty()) {
            return false;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            return false;
        }
        out = static_cast<Number>(value);
        return true;
    }

    bool mark(const Text& expected) {
        Text text;
        return field(text) && text == expected;
    }

    // Used after the last mark, so any bytes trailing it make the report invalid.
    bool at_end() const { return at_ == data_.size(); }

  private:
    Text data_;
    std::size_t at_ = 0;
};

}  // namespace

// The order of the fields here is the order `read_check_report` expects. Booleans go out as 1 or
// 0, enums as their integer values, and the message count comes before the messages.
Bytes write_check_report(const CheckReport& report) {
    const UpdateCycle::Carried& c = report.cycle;
    Text out;
    put(out, kFirst);
    put_number(out, c.running ? 1 : 0);
    put(out, c.resolved_ip);
    put_number(out, c.checks_until_read_back);
    put(out, c.refusal_code);
    put_number(out, c.refusals_in_a_row);
    put_number(out, c.refused_this_check ? 1 : 0);
    put_number(out, static_cast<int>(c.last_halt));
    put_number(out, static_cast<int>(c.last_outcome));
    put(out, c.halt_message);
    put_number(out, report.clock_offset_seconds);
    put_number(out, static_cast<std::int64_t>(report.messages.size()));
    for (const Text& message : report.messages) {
        put(out, message);
    }
    put(out, kLast);
    return Bytes(out.begin(), out.end());
}

std::optional<CheckReport> read_check_report(const Bytes& bytes) {
    Reader in(bytes);
    CheckReport report;
    UpdateCycle::Carried& c = report.cycle;
    int running = 0;
    int refused = 0;
    int halt = 0;
    int outcome = 0;
    std::int64_t messages = 0;
    // A negative message count is rejected along with any field that fails to read.
    if (!in.mark(kFirst) || !in.number(running) || !in.field(c.resolved_ip) ||
        !in.number(c.checks_until_read_back) || !in.field(c.refusal_code) ||
        !in.number(c.refusals_in_a_row) || !in.number(refused) || !in.number(halt) ||
        !in.number(outcome) || !in.field(c.halt_message) ||
        !in.number(report.clock_offset_seconds) || !in.number(messages) || messages < 0) {
        return std::nullopt;
    }
    for (std::int64_t i = 0; i < messages; ++i) {
        Text message;
        if (!in.field(message)) {
            return std::nullopt;
        }
        report.messages.push_back(std::move(message));
    }
    if (!in.mark(kLast) || !in.at_end()) {
        return std::nullopt;
    }
    // Flags and enums are set only once the whole report has parsed, and any nonzero value counts
    // as true.
    c.running = running != 0;
    c.refused_this_check = refused != 0;
    c.last_halt = static_cast<UpdateCycle::Halt>(halt);
    c.last_outcome = static_cast<UpdateCycle::Outcome>(outcome);
    return report;
}
