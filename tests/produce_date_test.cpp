// The production record's digits as a dated UTF-8 text, byte for byte, and
// never a byte read past the input's NUL or written past the output's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "vexlan.h"

namespace {

constexpr char kUntouched = '#';

struct Row {
    const char* sn;
    const char* text;
};

// The expected texts are written with the characters themselves, so the
// library's byte escapes are checked against the compiler's own UTF-8.
const Row kRows[] = {
    {"180C1F173B3B00FF", "2024年12月31日23时59分59秒--序号：255"},
    {"180c1f173b3b00ff", "2024年12月31日23时59分59秒--序号：255"},
    {"0001020304050006", "2000年1月2日3时4分5秒--序号：6"},
    {"FFFFFFFFFFFFFFFF", "2255年255月255日255时255分255秒--序号：65535"},
    {"1X0C1F173B3B00FF", "2016年12月31日23时59分59秒--序号：255"},
    {"180C1F173B3B00FF1234", "2024年12月31日23时59分59秒--序号：255"},
    {"GHIJKLMNOPQRSTUV", "2000年0月0日0时0分0秒--序号：0"},
    // Short texts: a field cut short counts the digits before the NUL, a
    // field past it counts 0.
    {"180C1F173B3B0", "2024年12月31日23时59分59秒--序号：0"},
    {"180C1F173B3B00F", "2024年12月31日23时59分59秒--序号：15"},
    {"180C1", "2024年12月1日0时0分0秒--序号：0"},
    {"1", "2001年0月0日0时0分0秒--序号：0"},
    {"", "2000年0月0日0时0分0秒--序号：0"},
};

TEST(ProduceDateTest, RowsByteForByte) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.sn);
        char out[64];
        std::memset(out, kUntouched, sizeof out);
        SnToProduceDate(row.sn, out);
        const std::size_t length = std::strlen(row.text);
        EXPECT_EQ(std::string(out, length + 1), std::string(row.text, length + 1));
        EXPECT_EQ(out[length + 1], kUntouched) << "wrote past the NUL";
    }
}

TEST(ProduceDateTest, LongestTextFitsFiftyFourBytes) {
    char out[54];
    SnToProduceDate("FFFFFFFFFFFFFFFF", out);
    EXPECT_EQ(std::strlen(out), 53u);
}

// The input sits at the very end of its allocation, so ASan sees any read
// past its NUL.
TEST(ProduceDateTest, ShortTextIsNotReadPastItsNul) {
    for (std::size_t length = 0; length < 16; ++length) {
        SCOPED_TRACE(length);
        auto sn = std::make_unique<char[]>(length + 1);
        std::memset(sn.get(), 'F', length);
        sn[length] = '\0';
        char out[64];
        SnToProduceDate(sn.get(), out);
        EXPECT_GT(std::strlen(out), 0u);
    }
}

TEST(ProduceDateTest, NullTextOrOutputWritesNothing) {
    char out[8];
    std::memset(out, kUntouched, sizeof out);
    SnToProduceDate(nullptr, out);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, kUntouched));
    SnToProduceDate("180C1F173B3B00FF", nullptr);
}

}  // namespace
