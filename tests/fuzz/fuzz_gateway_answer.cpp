// Gateway answers: the bytes of an HTTP answer in, through the same reader the client
// uses; out comes a body with its verdict, or a GatewayError. Nothing else may happen.

#include "mailing/gatewayclient.h"
#include "tests/fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const GatewayAnswer answer = readGatewayAnswer(bytes);
        FUZZ_CHECK(answer.body.size() <= bytes.size());
        FUZZ_CHECK(answer.text == decodeAnswer(answer.body));
        FUZZ_CHECK(answer.text.isEmpty() || !answer.body.isEmpty());
        const ContactOutcome verdict = JudgeSendAnswer(answer.text);
        FUZZ_CHECK((verdict == ContactOutcome::NoAnswer) == answer.text.isEmpty());
    } catch (const GatewayError&) {
        // a clean failure: the mailing marks the contact and goes on
    }
    // The body decoding on its own, as for a balance answer.
    (void)decodeAnswer(bytes);
    return 0;
}
