// Exec values of desktop entries, by the quoting rules of the Desktop Entry format.
#include "platform/linux/desktop_entry.h"

#include <cstring>

namespace {

// Characters that make an argument need quotes.
bool is_reserved(char c) {
    return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr;
}

// Inside quotes these four keep their backslash.
bool escaped_in_quotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

Text quoted(const Text& argument, bool always) {
    Text field;
    for (char c : argument) {
        field += c;
        if (c == '%') {
            field += '%';  // a literal percent sign, not a field code
        }
    }
    bool needs_quotes = always || field.empty();
    for (char c : field) {
        needs_quotes = needs_quotes || is_reserved(c);
    }
    if (!needs_quotes) {
        return field;
    }
    Text result = "\"";
    for (char c : field) {
        if (escaped_in_quotes(c)) {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}

// The escapes every string value of the format has; applied after the quoting, so a
// backslash inside quotes is written as four.
Text escaped_string_value(const Text& text) {
    Text result;
    for (char c : text) {
        switch (c) {
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\r':
                result += "\\r";
                break;
            default:
                result += c;
        }
    }
    return result;
}

Text unescaped_string_value(const Text& value) {
    Text result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        const char next = value[i + 1];
        const char* known = std::strchr("s\\ntr", next);
        if (known == nullptr || next == '\0') {
            result += '\\';  // not a string escape: left for the quoting rules
            continue;
        }
        result += next == 's'   ? ' '
                  : next == 'n' ? '\n'
                  : next == 't' ? '\t'
                  : next == 'r' ? '\r'
                                : '\\';
        ++i;
    }
    return result;
}

// "%%" is a percent sign; any other field code expands to nothing here.
Text without_field_codes(const Text& argument, bool& was_field_code) {
    Text result;
    was_field_code = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%' || i + 1 == argument.size()) {
            result += argument[i];
            continue;
        }
        if (argument[i + 1] == '%') {
            result += '%';
        } else {
            was_field_code = true;
        }
        ++i;
    }
    return result;
}

}  // namespace

Text desktop_exec_value(const Text& program, const TextArray& arguments) {
    Text line = quoted(program, true);
    for (const Text& argument : arguments) {
        line += " " + quoted(argument, false);
    }
    return escaped_string_value(line);
}

TextArray desktop_exec_arguments(const Text& value) {
    const Text line = unescaped_string_value(value);
    TextArray raw;
    Text current;
    bool in_argument = false;
    bool in_quotes = false;
    bool in_single_quotes = false;  // not in the format, but launchers take them as a shell does
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_single_quotes) {
            if (c == '\'') {
                in_single_quotes = false;
            } else {
                current += c;
            }
            continue;
        }
        if (in_quotes) {
            if (c == '"') {
                in_quotes = false;
            } else if (c == '\\' && i + 1 < line.size() && escaped_in_quotes(line[i + 1])) {
                current += line[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_argument) {
                raw.push_back(current);
                current.clear();
                in_argument = false;
            }
            continue;
        }
        in_argument = true;
        if (c == '"') {
            in_quotes = true;
        } else if (c == '\'') {
            in_single_quotes = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else {
            current += c;
        }
    }
    if (in_argument) {
        raw.push_back(current);
    }
    TextArray arguments;
    for (const Text& argument : raw) {
        bool was_field_code = false;
        Text plain = without_field_codes(argument, was_field_code);
        if (!(was_field_code && plain.empty())) {
            arguments.push_back(plain);
        }
    }
    return arguments;
}
