// Stored values as the drivers hand them back in text: date-times, doubles
// and integers. Whatever parses must format to a text that parses to the same
// value again.
#include "FuzzCheck.h"

#include "platform/data/TextValues.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace velna::data;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight saving that began at midnight, so that some typed
    // date-times fall into a gap; the fuzzer's process is ours to set.
    setenv("TZ", "America/Sao_Paulo", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto dt = parseDateTimeText(text)) {
        FUZZ_CHECK(dt->isValid());
        const QByteArray again = formatDateTimeText(*dt);
        const auto back = parseDateTimeText(std::string_view(again.constData(), again.size()));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *dt);
        FUZZ_CHECK(formatDateTimeText(*back) == again);
        if (dt->time().msecsSinceStartOfDay() == 0) {
            FUZZ_CHECK(formatDateText(dt->date()) == again);
        }
    }

    if (const auto d = parseDoubleText(text)) {
        const QByteArray again = formatDoubleText(*d);
        const auto back = parseDoubleText(std::string_view(again.constData(), again.size()));
        FUZZ_CHECK(back.has_value());
        if (std::isnan(*d)) {
            FUZZ_CHECK(std::isnan(*back));
        } else {
            FUZZ_CHECK(std::memcmp(&*back, &*d, sizeof(double)) == 0);
        }
    }

    if (const auto i = parseIntegerText(text)) {
        const QByteArray again = QByteArray::number(*i);
        const auto back = parseIntegerText(std::string_view(again.constData(), again.size()));
        FUZZ_CHECK(back.has_value() && *back == *i);
    }
    return 0;
}
