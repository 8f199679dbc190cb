// JsonDocument over the JSON value model. Paths and values are converted between GBK and
// the model's UTF-8 at this boundary; U+2400 stands for a backslash stored by set_value.
#include "script/json_document.h"

#include <charconv>

#include "platform/codepage.h"

namespace {

// Prefix that marks an absolute path. absolute_steps drops its two characters and splits the rest,
// so "da.a[1]" is read as ".a[1]". resolve_path puts it in front of a relative path.
const char kRootName[] = "da";
const char kBackslashStandIn[] = "\xE2\x90\x80";  // U+2400 in UTF-8
// child returns this default value by reference for a missing member or element. It is static so
// that the reference stays valid after the call.
const JsonValue kNothing;

// Text handed back to callers: the backslash stand-in becomes a backslash again.
Text output_text(std::string utf8) {
    if (utf8.find(kBackslashStandIn) != std::string::npos) {
        std::string plain;
        plain.reserve(utf8.size());
        for (std::size_t at = 0; at < utf8.size();) {
            if (utf8.compare(at, 3, kBackslashStandIn) == 0) {
                plain.push_back('\\');
                at += 3;
            } else {
                plain.push_back(utf8[at++]);
            }
        }
        utf8 = std::move(plain);
    }
    // ASCII bytes read the same in UTF-8 and GBK, so pure ASCII text skips the conversion.
    return is_ascii_text(utf8) ? utf8 : utf8_to_gbk_text(utf8);
}

// "0", "12": a name that is also an array index.
bool index_name(std::string_view name, std::size_t& index) {
    // Empty names, names over nine digits and names with a leading zero are refused. This keeps
    // the value below 10^9 and leaves "01" a name rather than index 1.
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) {
        return false;
    }
    auto result = std::from_chars(name.data(), name.data() + name.size(), index);
    // The whole name must be digits: from_chars stops at the 'a' of "1a", and the ptr check
    // refuses it. A sign is refused as well, since the target is unsigned.
    return result.ec == std::errc() && result.ptr == name.data() + name.size();
}

// On an object, an index step is looked up as its decimal name, so [2] finds member "2". On an
// array, a name step that reads as an index, such as ".2", finds element 2. Anything else yields
// kNothing.
const JsonValue& child(const JsonValue& value, bool is_index, const std::string& name,
                       std::size_t index) {
    if (value.type() == JsonType::Object) {
        const JsonValue* member = value.member(is_index ? std::to_string(index) : name);
        return member != nullptr ? *member : kNothing;
    }
    if (value.type() == JsonType::Array && (is_index || index_name(name, index))) {
        return value.element(index);
    }
    return kNothing;
}

// Merges `source` into `target` member by member: objects and arrays of the target take
// the source's members, every other member (missing, null included) is replaced.
void extend(JsonValue& target, const JsonValue& source) {
    // An array target only grows: the source's elements are appended in order, and any members of
    // the source are ignored.
    if (target.type() == JsonType::Array) {
        for (const JsonValue& element : source.elements()) {
            target.insert_element(target.size(), element);
        }
        return;
    }
    // A container member is merged recursively. Any other member is overwritten, and a member that
    // is missing is created by set_member.
    const auto merge = [&target](const std::string& name, const JsonValue& value) {
        JsonValue* member = target.member_for_write(name);
        if (member != nullptr &&
            (member->type() == JsonType::Object || member->type() == JsonType::Array)) {
            extend(*member, value);
        } else {
            target.set_member(name, value);
        }
    };
    for (const auto& [name, value] : source.members()) {
        merge(name, value);
    }
    // When the target is an object, the source's elements are merged under the names "0", "1" and
    // so on.
    for (std::size_t i = 0; i < source.elements().size(); ++i) {
        merge(std::to_string(i), source.elements()[i]);
    }
}

// Members are visited first, then elements. Strings, numbers and booleans become text, while null
// and undefined are skipped. Nested objects and arrays are entered only when `recursive` is set.
void collect_values(const JsonValue& value, bool recursive, TextArray& out) {
    const auto visit = [&](const JsonValue& item) {
        switch (item.type()) {
            case JsonType::Object:
            case JsonType::Array:
                if (recursive) {
                    collect_values(item, recursive, out);
                }
                break;
            case JsonType::String:
            case JsonType::Number:
            case JsonType::Boolean:
                out.push_back(output_text(json_value_string(item)));
                break;
            default:
                break;
        }
    };
    for (const auto& member : value.members()) {
        visit(member.second);
    }
    for (const JsonValue& element : value.elements()) {
        visit(element);
    }
}

// ".name" and "[index]" steps, as many as the text holds; nothing for anything else.
std::optional<std::vector<std::pair<std::string, long long>>> split_steps(std::string_view text) {
    // For example ".a[3].b" gives ("a",-1), ("",3), ("b",-1). Empty text gives no steps, which
    // means the root.
    std::vector<std::pair<std::string, long long>> steps;  // index -1: a name
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '.') {
            std::size_t end = text.find_first_of(".[]", at + 1);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            // Refuses an empty name such as "a..b" or a trailing ".", and a name ending at "]"
            // such as ".a]".
            if (end == at + 1 || (end < text.size() && text[end] == ']')) {
                return std::nullopt;
            }
            steps.emplace_back(std::string(text.substr(at + 1, end - at - 1)), -1);
            at = end;
        } else if (text[at] == '[') {
            std::size_t end = text.find(']', at + 1);
            std::size_t index = 0;
            if (end == std::string_view::npos ||
                !index_name(text.substr(at + 1, end - at - 1), index)) {
                return std::nullopt;
            }
            steps.emplace_back(std::string(), static_cast<long long>(index));
            at = end + 1;
        } else {
            // A step must start with '.' or '['. This is why resolve puts a '.' before a relative
            // path like "a.b".
            return std::nullopt;
        }
    }
    return steps;
}

std::optional<JsonValue> parse_value_text(const Text& text) {
    // Callers hand in GBK text, while the parser reads UTF-8.
    std::string utf8 = gbk_to_utf8_text(text);
    return parse_json(utf8);
}

}  // namespace

// A new document is an empty object, the same as after init_engine or clear.
JsonDocument::JsonDocument() : value_(JsonValue::object()) {}

JsonDocument::JsonDocument(JsonValue value) : value_(std::move(value)) {}

void JsonDocument::init_engine() {
    value_ = JsonValue::object();
}

bool JsonDocument::parse(const Text& json, bool literal) {
    return parse_utf8(gbk_to_utf8_text(json), literal);
}

bool JsonDocument::parse_utf8(std::string_view json, bool literal) {
    // Null is stored first, so a failed parse leaves null in place and returns false.
    value_ = JsonValue::null();
    if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        // Nothing to read: an empty expression gives undefined, an empty literal nothing.
        if (!literal) {
            value_ = JsonValue();
        }
        return false;
    }
    std::optional<JsonValue> parsed = parse_json(json);
    if (parsed) {
        value_ = std::move(*parsed);
    }
    // Succeeds only for a value other than null or undefined. The text "null" parses, yet it
    // returns false.
    return !value_.is_nullish();
}

bool JsonDocument::clear() {
    value_ = JsonValue::object();
    return true;
}

Text JsonDocument::to_json() const {
    return output_text(stringify_json(value_));
}

bool JsonDocument::set_value(const Text& path, const Text& value, bool is_json) {
    std::optional<Steps> steps = resolve(path);
    if (!steps) {
        return false;
    }
    if (!is_json) {
        std::string text = gbk_to_utf8_text(value);
        std::string stored;
        stored.reserve(text.size());
        for (char c : text) {
            if (c == '\\') {
                stored += kBackslashStandIn;
            } else {
                stored.push_back(c);
            }
        }
        return assign(*steps, JsonValue::string(std::move(stored)));
    }
    // An empty JSON value counts as "{}". Over an existing object it merges nothing, and anywhere
    // else it stores an empty object.
    std::optional<JsonValue> parsed = parse_value_text(value.empty() ? Text("{}") : value);
    if (!parsed) {
        return false;
    }
    const JsonValue* existing = lookup(*steps);
    // An existing object is merged into rather than replaced. The depth is checked here because
    // extend does no check of its own.
    if (existing != nullptr && existing->type() == JsonType::Object) {
        if (steps->size() + static_cast<std::size_t>(parsed->depth()) > kJsonMaxDepth) {
            return false;
        }
        JsonValue* target = lookup_for_write(*steps, steps->size());
        if (target == nullptr) {
            return false;
        }
        extend(*target, *parsed);
        return true;
    }
    return assign(*steps, std::move(*parsed));
}

bool JsonDocument::set_expression(const Text& path, const Text& expression) {
    std::optional<Steps> steps = resolve(path);
    std::optional<JsonValue> parsed = parse_value_text(expression);
    // Both the path and the expression are always worked out. The call fails if either fails or if
    // assign refuses.
    return steps && parsed && assign(*steps, std::move(*parsed));
}

bool JsonDocument::resolve_path(Text& path) const {
    // The lookup uses the path as given, before the path is rewritten below.
    const JsonValue* value = find(path);
    if (!absolute_steps(gbk_to_utf8_text(path))) {
        // A path that is not an absolute path naming a value is rewritten from the root: ""
        // becomes "da", "[0]" becomes "da[0]" and "a.b" becomes "da.a.b".
        path = path.empty()     ? Text(kRootName)
               : path[0] == '[' ? kRootName + path
                                : kRootName + Text(".") + path;
    }
    return value != nullptr && !value->is_nullish();
}

bool JsonDocument::exists(const Text& path) const {
    // Works on a copy, since resolve_path rewrites its argument.
    Text absolute = path;
    return resolve_path(absolute);
}

int JsonDocument::value_type(const Text& path) const {
    // A missing path, undefined and null all report kJsonTypeNone.
    const JsonValue* value = find(path);
    if (value == nullptr) {
        return kJsonTypeNone;
    }
    switch (value->type()) {
        case JsonType::Undefined:
        case JsonType::Null:
            return kJsonTypeNone;
        case JsonType::String:
            return kJsonTypeString;
        case JsonType::Array:
            return kJsonTypeArray;
        case JsonType::Object:
            return kJsonTypeObject;
        case JsonType::Number:
            return kJsonTypeNumber;
        case JsonType::Boolean:
            return kJsonTypeBoolean;
    }
    return kJsonTypeOther;
}

Text JsonDocument::get_text(const Text& path, bool as_json) const {
    if (as_json) {
        return get_json(path);
    }
    const JsonValue* value = find(path);
    // A missing path gives empty text. Other values are turned into text by json_value_string.
    return value != nullptr ? output_text(json_value_string(*value)) : Text();
}

int JsonDocument::member_names(TextArray& names, const Text& path) const {
    names.clear();
    const JsonValue* value = find(path);
    if (value != nullptr) {
        for (const auto& member : value->members()) {
            names.push_back(output_text(member.first));
        }
    }
    return static_cast<int>(names.size());
}

// Counts elements only. A missing path gives 0.
int JsonDocument::count(const Text& path) const {
    const JsonValue* value = find(path);
    return value != nullptr ? static_cast<int>(value->elements().size()) : 0;
}

JsonDocument JsonDocument::get_object(const Text& path) const {
    const JsonValue* value = find(path);
    // The document gets its own copy of the value. A missing path gives a document holding a
    // default value.
    return JsonDocument(value != nullptr ? *value : JsonValue());
}

bool JsonDocument::add_item(const Text& value, const Text& path, bool is_json, bool at_front) {
    std::optional<Steps> steps = resolve(path);
    if (!steps) {
        return false;
    }
    std::optional<JsonValue> item;
    if (is_json) {
        // An empty JSON value adds nothing, but the array is still made.
        if (!value.empty()) {
            item = parse_value_text(value);
            if (!item) {
                return false;
            }
        }
    } else {
        item = JsonValue::string(gbk_to_utf8_text(value));
    }
    const JsonValue* target = lookup(*steps);
    // A missing or non-array target is replaced by an empty array first. Adding to a string member
    // therefore discards the string.
    if (target == nullptr || target->type() != JsonType::Array) {
        if (!assign(*steps, JsonValue::array())) {
            return false;
        }
    }
    // One level is added for the array element, on top of the path and the item's own depth.
    if (item && steps->size() + 1 + static_cast<std::size_t>(item->depth()) > kJsonMaxDepth) {
        return false;
    }
    JsonValue* array = lookup_for_write(*steps, steps->size());
    if (array == nullptr) {
        return false;
    }
    if (item) {
        array->insert_element(at_front ? 0 : array->size(), std::move(*item));
    }
    return true;
}

JsonDocument JsonDocument::get_item_object(int index, const Text& path) const {
    const JsonValue* value = find(path);
    // A negative index or a missing path gives a document holding a default value. On an object,
    // the index is looked up as its decimal member name.
    if (value == nullptr || index < 0) {
        return JsonDocument(JsonValue());
    }
    return JsonDocument(child(*value, true, std::string(), static_cast<std::size_t>(index)));
}

Text JsonDocument::get_item_text(int index, const Text& path, bool as_json) const {
    JsonDocument item = get_item_object(index, path);
    if (as_json) {
        return output_text(stringify_json(item.value_));
    }
    // The plain form returns only strings. Any other type gives empty text.
    return item.value_.type() == JsonType::String ? output_text(item.value_.as_string()) : Text();
}

bool JsonDocument::set_item(int index, const Text& path, const Text& value, bool is_json) {
    std::optional<Steps> steps = resolve(path);
    if (!steps || index < 0) {
        return false;
    }
    std::optional<JsonValue> item =
        is_json ? parse_value_text(value) : JsonValue::string(gbk_to_utf8_text(value));
    if (!item) {
        return false;
    }
    // The index becomes one more step, so assign writes it into an array element or into an object
    // member named after the number.
    Step step;
    step.is_index = true;
    step.index = static_cast<std::size_t>(index);
    steps->push_back(step);
    return assign(*steps, std::move(*item));
}

bool JsonDocument::remove_item(int index, const Text& path) {
    std::optional<Steps> steps = resolve(path);
    JsonValue* array = steps ? lookup_for_write(*steps, steps->size()) : nullptr;
    if (array == nullptr || array->type() != JsonType::Array) {
        return false;
    }
    // As splice: a negative index counts from the end.
    long long at = index < 0 ? static_cast<long long>(array->size()) + index : index;
    // For example, -1 on three elements removes element 2. An index further back than the start,
    // such as -4, removes nothing and still returns true.
    if (at >= 0) {
        array->erase_element(static_cast<std::size_t>(at));
    }
    return true;
}

bool JsonDocument::remove(const Text& path) {
    std::optional<Steps> steps = resolve(path);
    if (!steps || steps->empty()) {
        return false;  // the document itself cannot be deleted
    }
    JsonValue* parent = lookup_for_write(*steps, steps->size() - 1);
    if (parent == nullptr) {
        return false;
    }
    const Step& last = steps->back();
    std::size_t index = last.index;
    // An index step on an object names the member by its decimal form.
    if (parent->type() == JsonType::Object) {
        parent->erase_member(last.is_index ? std::to_string(last.index) : last.name);
        return true;
    }
    if (parent->type() == JsonType::Array) {
        // Deleting an element leaves a hole, written out as null.
        if ((last.is_index || index_name(last.name, index)) && index < parent->size()) {
            parent->set_element(index, JsonValue::null());
        }
        return true;
    }
    return false;
}

bool JsonDocument::set_number(const Text& path, double number) {
    std::optional<Steps> steps = resolve(path);
    return steps && assign(*steps, JsonValue::number(number));
}

double JsonDocument::get_number(const Text& path) const {
    const JsonValue* value = find(path);
    if (value == nullptr) {
        return 0.0;
    }
    switch (value->type()) {
        case JsonType::Number:
            return value->as_number();
        case JsonType::Boolean:
            // A boolean counts as 1 or 0.
            return value->as_boolean() ? 1.0 : 0.0;
        case JsonType::String: {
            const std::string& text = value->as_string();
            // Surrounding whitespace is ignored, and the rest must be a number as a whole: " 12.5
            // " gives 12.5, while "12abc" or a blank string gives 0.
            std::size_t first = text.find_first_not_of(" \t\r\n");
            std::size_t last = text.find_last_not_of(" \t\r\n");
            if (first == std::string::npos) {
                return 0.0;
            }
            double number = 0.0;
            auto result = std::from_chars(text.data() + first, text.data() + last + 1, number);
            return result.ec == std::errc() && result.ptr == text.data() + last + 1 ? number : 0.0;
        }
        default:
            return 0.0;
    }
}

Text JsonDocument::get_json(const Text& path) const {
    const JsonValue* value = find(path);
    return value != nullptr ? output_text(stringify_json(*value)) : Text();
}

int JsonDocument::all_values(TextArray& values, const Text& path, bool recursive) const {
    values.clear();
    const JsonValue* value = find(path);
    if (value != nullptr) {
        // The path's own value is never added, only its members and elements, so a path naming a
        // plain string collects nothing.
        collect_values(*value, recursive, values);
    }
    return static_cast<int>(values.size());
}

std::optional<JsonDocument::Steps> JsonDocument::to_steps(std::string_view text) {
    auto pieces = split_steps(text);
    if (!pieces) {
        return std::nullopt;
    }
    Steps steps;
    steps.reserve(pieces->size());
    for (auto& [name, index] : *pieces) {
        Step step;
        // split_steps marks a name with index -1. Any other index becomes an index step with an
        // empty name.
        step.is_index = index >= 0;
        step.name = std::move(name);
        step.index = index >= 0 ? static_cast<std::size_t>(index) : 0;
        steps.push_back(std::move(step));
    }
    return steps;
}

std::optional<JsonDocument::Steps> JsonDocument::absolute_steps(const std::string& utf8) const {
    // Only paths starting with the root name are taken. Example: "data" leaves "ta", which fails
    // to split, so resolve then reads "data" as a member name.
    if (utf8.rfind(kRootName, 0) != 0) {
        return std::nullopt;
    }
    std::optional<Steps> steps = to_steps(std::string_view(utf8).substr(2));
    const JsonValue* value = steps ? lookup(*steps) : nullptr;
    // An absolute path naming nothing is refused, so resolve falls back to reading the text as
    // relative.
    if (value == nullptr || value->is_nullish()) {
        return std::nullopt;
    }
    return steps;
}

std::optional<JsonDocument::Steps> JsonDocument::resolve(const Text& path) const {
    const std::string utf8 = gbk_to_utf8_text(path);
    // A path that already begins at the root is kept when it names a value.
    if (std::optional<Steps> steps = absolute_steps(utf8)) {
        return steps;
    }
    if (utf8.empty()) {
        // An empty relative path addresses the whole document.
        return Steps();
    }
    // "[0]" is split as it is, and "a.b" becomes ".a.b".
    return to_steps(utf8[0] == '[' ? utf8 : "." + utf8);
}

const JsonValue* JsonDocument::find(const Text& path) const {
    std::optional<Steps> steps = resolve(path);
    return steps ? lookup(*steps) : nullptr;
}

const JsonValue* JsonDocument::lookup(const Steps& steps) const {
    const JsonValue* value = &value_;
    for (const Step& step : steps) {
        // A member of null or undefined is an error, not another undefined.
        if (value->is_nullish()) {
            return nullptr;
        }
        value = &child(*value, step.is_index, step.name, step.index);
    }
    return value;
}

JsonValue* JsonDocument::lookup_for_write(const Steps& steps, std::size_t count) {
    JsonValue* value = &value_;
    // Only the first `count` steps are followed. Stepping into anything other than an object, or
    // an array with an index step, ends in null.
    for (std::size_t i = 0; i < count && value != nullptr; ++i) {
        const Step& step = steps[i];
        std::size_t index = step.index;
        if (value->type() == JsonType::Object) {
            value = value->member_for_write(step.is_index ? std::to_string(step.index) : step.name);
        } else if (value->type() == JsonType::Array &&
                   (step.is_index || index_name(step.name, index))) {
            value = value->element_for_write(index);
        } else {
            value = nullptr;
        }
    }
    return value;
}

bool JsonDocument::assign(const Steps& steps, JsonValue value) {
    // Refuses values that would nest deeper than kJsonMaxDepth, counting one level per path step.
    if (steps.size() + static_cast<std::size_t>(value.depth()) > kJsonMaxDepth) {
        return false;
    }
    if (steps.empty()) {
        value_ = std::move(value);
        return true;
    }
    // Every step but the last must already reach an object or array. Assigning "a.b" when "a" is a
    // string fails here or below.
    JsonValue* parent = lookup_for_write(steps, steps.size() - 1);
    if (parent == nullptr) {
        return false;
    }
    const Step& last = steps.back();
    std::size_t index = last.index;
    if (parent->type() == JsonType::Object) {
        parent->set_member(last.is_index ? std::to_string(last.index) : last.name,
                           std::move(value));
        return true;
    }
    // Within an array, the last step must be an index or a name that reads as one. A plain name
    // such as ".x" fails.
    if (parent->type() == JsonType::Array && (last.is_index || index_name(last.name, index))) {
        return parent->set_element(index, std::move(value));
    }
    return false;
}
