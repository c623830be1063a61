// Driving the key model as its hidraw node does, for the model's own tests:
// one zero-filled request report, then the answer report that follows it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "k5_protocol.h"
#include "model/emulated_key.h"

namespace k5sim {

inline const Caller kHost{1, 100};

// One request report of `size` bytes (command, then its arguments, zeros
// after) and the first `read` bytes of the answer report that follows it.
inline Bytes Exchange(EmulatedKey& key, std::uint8_t command, const Bytes& args, std::size_t read,
                      std::size_t size = ReportSize) {
    Bytes report(size, 0);
    report[0] = ReportIdRequest;
    report[1] = command;
    std::copy_n(args.begin(), std::min(args.size(), size - 2), report.begin() + 2);
    EXPECT_EQ(key.SetFeature(kHost, report), static_cast<int>(size));
    Bytes answer(ReportSize, 0);
    answer[0] = ReportIdAnswer;
    EXPECT_EQ(key.GetFeature(kHost, answer), static_cast<int>(ReportSize));
    answer.resize(read);
    return answer;
}

inline Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace k5sim
