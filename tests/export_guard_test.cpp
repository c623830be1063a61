// No C++ exception leaves an export of either library: each allocation an
// export makes is made to fail in turn, and every such failure must come
// back as the export's own failure code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "jplenox_sm2.h"
#include "sim_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// What StrEnc, which has no result, gives when it wrote nothing.
constexpr int kNothingWritten = 1;

// The result has no meaning when threw is set, so threw must be looked at first.
struct Outcome {
    bool threw;
    int result;
};

// Lets the given number of allocations succeed before they start to fail. The guard object lives
// only inside this function, so the test's own checks and messages, which allocate too, run after
// it is gone.
Outcome RunFailingAfter(int allowed, const std::function<int()>& call) {
    FailingAllocations failing(allowed);
    try {
        return {false, call()};
    } catch (...) {
        return {true, 0};
    }
}

class ExportGuardTest : public SimTest {};

TEST_F(ExportGuardTest, FailedAllocationsComeBackAsTheExportsFailureCode) {
    // The SM2 calls below need this setup, and it is done before any allocation is made to fail.
    // ReleaseSM2 at the end is its counterpart.
    ASSERT_EQ(IniSM2(), ErrNone);
    char priv[65], x[65], y[65];
    ASSERT_EQ(SM2GenKeyBySoft(priv, x, y), ErrNone);
    unsigned char request[8] = {0, CmdGetVersion, 1, 2, 3, 4};
    unsigned char answer[4];
    char found[260];
    const unsigned char plain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // An SM2 ciphertext is 97 bytes longer than its plaintext: 65 for the curve point and 32 for
    // the digest.
    unsigned char cipher[sizeof plain + 97];
    std::vector<char> cipher_hex(1024);
    std::vector<char> enciphered(64, 'x');
    const std::vector<char> untouched = enciphered;
    // A run with working allocations gives the reference output against which the StrEnc case
    // judges its attempts.
    StrEnc("some text", enciphered.data(), "00112233445566778899AABBCCDDEEFF");
    const std::vector<char> expected = enciphered;
    std::vector<char> device_hex(64);
    // This must be a writable array, because mkdtemp replaces the X characters in place.
    char directory[] = "/tmp/k5-guard-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string image = std::string(directory) + "/image.bin";
    const std::string enciphered_image = std::string(directory) + "/image.enc";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // EncBinFile opens it.
    std::ofstream(image) << "a program image of a few blocks";

    struct Case {
        const char* name;
        std::function<int()> call;
        int failure;
    } cases[] = {
        {"Hanldetransfe", [&] { return Hanldetransfe(path(), request, 5, answer, 4, ReportSize); }, ErrOpen},
        {"FindPort", [&] { return FindPort(0, found); }, ErrNoDevice},
        {"StrEnc",
         [&] {
             // The buffer is reset before each attempt. Both vectors have 64 elements, so the
             // assignment reuses the storage and does not itself allocate while allocations are
             // failing.
             enciphered = untouched;
             StrEnc("some text", enciphered.data(), "00112233445566778899AABBCCDDEEFF");
             // Full output counts as success and an unchanged buffer as the expected failure.
             // Anything between, such as half-written output, gives -1, which matches neither.
             return enciphered == expected ? ErrNone : enciphered == untouched ? kNothingWritten : -1;
         },
         kNothingWritten},
        {"EncString", [&] { return EncString("some text", device_hex.data(), path()); }, ErrOpen},
        {"EncBinFile", [&] { return EncBinFile(image.c_str(), enciphered_image.c_str(), "download key"); },
         ErrFileOpen},
        {"SM2Enc", [&] { return SM2Enc(plain, sizeof plain, cipher, x, y); }, ErrSM2Alloc},
        {"SM2EncString", [&] { return SM2EncString("some text", cipher_hex.data(), x, y); }, ErrSM2Alloc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int failed = 0;
        // Each round lets one more allocation through, until the call succeeds. An export with
        // three allocations fails at 0, 1 and 2 and returns ErrNone at 3, leaving failed at 3. The
        // limit of 1000 ends the loop for a call that keeps failing.
        for (int allowed = 0; allowed < 1000; ++allowed) {
            const Outcome outcome = RunFailingAfter(allowed, c.call);
            if (outcome.threw) {
                ADD_FAILURE() << "an exception left the export after " << allowed << " allocations";
                break;
            }
            if (outcome.result == ErrNone) break;
            EXPECT_EQ(outcome.result, c.failure) << "after " << allowed << " allocations";
            ++failed;
        }
        // Without this check, a case whose first round already succeeded would pass without having
        // tested a failure.
        EXPECT_GT(failed, 0) << "the export allocates nothing to fail";
    }
    // A real exchange with normal allocations must still work after all the failed ones.
    EXPECT_EQ(Hanldetransfe(path(), request, 5, answer, 4, ReportSize), ErrNone)
        << "a failed exchange left something held";
    ReleaseSM2();
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace k5test
