// Classifying the service's answers by their error code, then by HTTP status.
#include "dnsapi/api_answer.h"

#include <string>

#include "script/json_document.h"

namespace {

// How a row's code names the codes it stands for.
enum class Match {
    exact,
    dotted,   // the code and every "code.*" below it
    leading,  // every code that begins with it ("QuotaExceeded" and "QuotaExceededRecord")
};

struct CodeClass {
    const char* code;
    Match match;
    ApiOutcome outcome;
    ApiCause cause;
};

// First match wins, so Forbidden.RecordLocked comes before the other Forbidden codes.
const CodeClass kCodeTable[] = {
    {"Forbidden.RecordLocked", Match::exact, ApiOutcome::permanent, ApiCause::record_locked},
    {"InvalidAccessKeyId", Match::dotted, ApiOutcome::permanent, ApiCause::key_invalid},
    {"SignatureDoesNotMatch", Match::exact, ApiOutcome::permanent, ApiCause::key_invalid},
    {"IncompleteSignature", Match::exact, ApiOutcome::permanent, ApiCause::key_invalid},
    {"Forbidden", Match::dotted, ApiOutcome::permanent, ApiCause::no_permission},
    {"ActionUnauthorized", Match::exact, ApiOutcome::permanent, ApiCause::no_permission},
    {"DomainRecordNotBelongToUser", Match::exact, ApiOutcome::permanent, ApiCause::record_gone},
    {"IncorrectDomainUser", Match::exact, ApiOutcome::permanent, ApiCause::record_gone},
    {"InvalidDomainName.NoExist", Match::exact, ApiOutcome::permanent, ApiCause::record_gone},
    {"DomainRecordDuplicate", Match::exact, ApiOutcome::in_sync, ApiCause::none},
    {"Throttling", Match::dotted, ApiOutcome::transient, ApiCause::none},
    {"InternalError", Match::exact, ApiOutcome::transient, ApiCause::none},
    {"ServiceUnavailable", Match::exact, ApiOutcome::transient, ApiCause::none},
    {"SignatureNonceUsed", Match::exact, ApiOutcome::transient, ApiCause::none},
    {"InvalidTimeStamp.Expired", Match::exact, ApiOutcome::transient, ApiCause::none},
    // The request's own values: sending the same request again cannot pass.
    {"InvalidParameter", Match::leading, ApiOutcome::permanent, ApiCause::request_refused},
    {"MissingParameter", Match::leading, ApiOutcome::permanent, ApiCause::request_refused},
    {"SubDomainInvalid", Match::dotted, ApiOutcome::permanent, ApiCause::request_refused},
    {"InvalidRR", Match::dotted, ApiOutcome::permanent, ApiCause::request_refused},
    {"QuotaExceeded", Match::leading, ApiOutcome::permanent, ApiCause::request_refused},
};

bool code_matches(const Text& code, const CodeClass& entry) {
    const Text name = entry.code;
    if (code == name) {
        return true;
    }
    const bool begins = code.size() > name.size() && code.compare(0, name.size(), name) == 0;
    switch (entry.match) {
        case Match::exact:
            return false;
        case Match::dotted:
            return begins && code[name.size()] == '.';
        case Match::leading:
            return begins;
    }
    return false;
}

Text with_status(const Text& failure, int http_status) {
    return http_status > 0 ? failure + "（HTTP " + std::to_string(http_status) + "）" : failure;
}

}  // namespace

ApiVerdict classify_reply(const ApiReply& reply) {
    ApiVerdict verdict;
    JsonDocument document;
    const bool is_object = reply.answered && document.parse_utf8(reply_text(reply)) &&
                           document.value_type(Text()) == kJsonTypeObject;
    const Text code = is_object && document.value_type("Code") == kJsonTypeString
                          ? document.get_text("Code")
                          : Text();
    if (!code.empty()) {
        verdict.code = code;
        // Some messages run long (SignatureDoesNotMatch quotes the whole string to sign).
        verdict.failure = code + " " + shorten_text(document.get_text("Message"), 200, "…");
        for (const CodeClass& entry : kCodeTable) {
            if (code_matches(code, entry)) {
                verdict.outcome = entry.outcome;
                verdict.cause = entry.cause;
                return verdict;
            }
        }
        // Codes the table does not know are retried: the log says what came back. A
        // refusal (4xx) that keeps coming back is one no retry passes.
        verdict.outcome = ApiOutcome::transient;
        verdict.unlisted_refusal = reply.http_status >= 400 && reply.http_status <= 499;
        return verdict;
    }
    if (is_object && reply.http_status == 200) {
        verdict.outcome = ApiOutcome::success;
        return verdict;
    }
    // A proxy's page, a redirect, a server error: never shown as it stands. Only an answer
    // that did not come (whole) is a failed request.
    verdict.failure = reply.answered ? unreadable_answer_failure(reply.http_status)
                                     : no_answer_failure(reply.http_status);
    return verdict;
}

Text no_answer_failure(int http_status) {
    return with_status(kNoAnswer, http_status);
}

Text unreadable_answer_failure(int http_status) {
    return with_status(kUnreadableAnswer, http_status);
}

std::string_view reply_text(const ApiReply& reply) {
    return std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
}

ApiVerdict permanent_verdict(ApiVerdict verdict, ApiCause cause) {
    verdict.outcome = ApiOutcome::permanent;
    verdict.cause = cause;
    return verdict;
}

Text cause_message(const ApiVerdict& verdict) {
    switch (verdict.cause) {
        case ApiCause::key_invalid:
            return "阿里云API密钥无效，请重新设置后再试";
        case ApiCause::no_permission:
            return "阿里云API密钥没有修改该记录的权限，请检查后再试";
        case ApiCause::record_gone:
            return "解析记录不存在或已更改，请重新选择要解析的域名和记录";
        case ApiCause::record_locked:
            return "解析记录已被锁定，请先在官网解锁后再试";
        case ApiCause::record_disabled:
            return "解析记录已暂停，请先在官网启用后再试";
        case ApiCause::conflict:
            return "已有另一条相同的解析记录，请在官网处理后再试";
        case ApiCause::request_refused:
            // The service's own words say which value it refused.
            return "阿里云拒绝了该请求：" + verdict.failure + "\r\n请修改设置后再试";
        case ApiCause::none:
            break;
    }
    return Text();
}
