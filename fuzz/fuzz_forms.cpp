// Reads each input of the read target twice, through the fast routines and
// through the plain reference forms, and requires the same outcome of both:
// the result code, every byte of the record, the result entries, the
// caller's pixels (in-place reads paint them) and the work counted, which
// decides where a read's budget ends it.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "fuzz_support.h"
#include "image/hot_paths.h"

using namespace fuzz;

namespace {

struct Outcome {
    uint16_t code = 0;
    std::vector<uint8_t> record, results, pixels;
    zorv::ReadWork work{};
};

Outcome Read(zorv::PathForm form, const uint8_t* data, size_t size) {
    ReadCase input(data, size);
    BarcodeInfo* info = input.record();
    Image& image = input.image();
    void* const array = info->ResultArray;
    const uint32_t maxCount = info->MaxCount;

    zorv::HotPathForm = form;
    Outcome out;
    out.code = Zorv32(image.info(), info);
    zorv::HotPathForm = zorv::PathForm::Fast;
    out.work = zorv::State.Work;

    // The record as far as it is allocated, without the array's address,
    // which differs between the two reads.
    const auto* bytes = reinterpret_cast<const uint8_t*>(info);
    out.record.assign(bytes, bytes + AllocatedSize(info->StructSize));
    std::memset(out.record.data() + offsetof(BarcodeInfo, ResultArray), 0, sizeof info->ResultArray);
    if (array != nullptr) {
        const auto* entries = static_cast<const uint8_t*>(array);
        out.results.assign(entries, entries + std::min(info->ResultCount, maxCount) * sizeof(ZorvResultEntry));
    }
    out.pixels.assign(image.bits(), image.bits() + image.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Outcome fast = Read(zorv::PathForm::Fast, data, size);
    const Outcome plain = Read(zorv::PathForm::Plain, data, size);
    const bool sameWork = std::memcmp(&fast.work, &plain.work, sizeof fast.work) == 0;
    if (fast.code != plain.code || fast.record != plain.record || fast.results != plain.results ||
        fast.pixels != plain.pixels || !sameWork) {
        std::fprintf(stderr, "forms differ: code %u (fast) %u (plain), record %s, results %s, pixels %s, work %s\n",
                     fast.code, plain.code, fast.record == plain.record ? "same" : "differs",
                     fast.results == plain.results ? "same" : "differ",
                     fast.pixels == plain.pixels ? "same" : "differ", sameWork ? "same" : "differs");
        std::abort();
    }
    return 0;
}
