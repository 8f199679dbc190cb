// Code-page steps over the platform's converter.
#include "crypto/code_page_steps.h"

WideText to_wide_text(const Text& text, int code_page) {
    return multibyte_to_wide(code_page, text);
}

Text from_wide_text(const WideText& wide, int code_page) {
    return wide_to_multibyte(code_page, wide);
}
