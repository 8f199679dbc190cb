// The process environment on Windows: variables are read in UTF-16 and handed on as GBK.
#include "platform/environment.h"

#include <windows.h>

#include "platform/codepage.h"

Text environment_variable(const Text& name) {
    const WideText wide_name = multibyte_to_wide(kCodePageGbk, name);
    if (wide_name.empty()) {
        return Text();
    }
    const wchar_t* key = reinterpret_cast<const wchar_t*>(wide_name.c_str());
    // The size asked for includes the terminator; a value may grow between the calls.
    WideText value;
    DWORD size = GetEnvironmentVariableW(key, nullptr, 0);
    while (size > 0) {
        value.resize(size);
        const DWORD length =
            GetEnvironmentVariableW(key, reinterpret_cast<wchar_t*>(value.data()), size);
        if (length < size) {
            value.resize(length);
            return wide_to_multibyte(kCodePageGbk, value);
        }
        size = length;
    }
    return Text();
}

Text user_config_directory() {
    return environment_variable("APPDATA");
}
