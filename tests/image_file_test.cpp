// Enciphered program image files through the shipped libvexlan.so: the
// layout checked against Crypto++'s TEA, the download key form, the file
// refusals and how file paths are read. No key is needed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "byte_pattern.h"
#include "tea_reference.h"
#include "temp_dir.h"
#include "vexlan.h"

namespace k5test {
namespace {

class ImageFileTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so files made by one test are not met
    // by the next.
    TempDir dir_;
};

TEST_F(ImageFileTest, WholeBlocksAreEncipheredAndTheTailStaysPlain) {
    // Lengths 0 and 7 hold no whole 8-byte block, 8 is exactly one, 20 is two and a tail of 4, and
    // 1001 is 125 and a tail of 1. The keys cover null, empty, short, exactly sixteen characters
    // and longer.
    struct Case {
        std::size_t length;
        const char* key_text;
    } cases[] = {
        {0, "abc"}, {7, "abc"}, {8, "abc"}, {20, "abc"}, {20, nullptr}, {20, ""},
        {20, "0123456789abcdef"}, {20, "0123456789abcdefGHIJ"}, {1001, "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, key " << (c.key_text ? c.key_text : "(null)"));
        const Bytes plain = Pattern(c.length);
        const std::string in = dir_.Write("plain.bin", plain);
        ASSERT_EQ(EncBinFile(in.c_str(), dir_.File("out.bin").c_str(), c.key_text), ErrNone);
        const Bytes out = dir_.Read("out.bin");
        // The expected image comes from the reference cipher, not from the library. A null key is
        // expected to act like an empty one.
        EXPECT_EQ(out, Enciphered(plain, DownLoadKeyOf(c.key_text ? c.key_text : "")));
        if (c.length % 8 != 0) {
            // Compares the tail with the input directly, so this rule is checked without relying
            // on the reference.
            EXPECT_TRUE(std::equal(out.end() - static_cast<std::ptrdiff_t>(c.length % 8), out.end(),
                                   plain.end() - static_cast<std::ptrdiff_t>(c.length % 8)))
                << "the tail stays plain";
        }
    }
}

TEST_F(ImageFileTest, CopyKeyToBufFillsWithFF) {
    // The key is sixteen bytes: the text's characters, then FF up to the end. "abc" gives 61 62 63
    // and thirteen FF. A longer text is cut after its sixteenth character, and null gives the same
    // as empty.
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {nullptr, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"abc", "616263FFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"0123456789abcdefXYZ", "30313233343536373839616263646566"},
    };
    for (const auto& c : cases) {
        std::uint8_t key[17];
        std::memset(key, 0xEE, sizeof key);
        CopyKeyToBuf(key, c.text);
        char hex[33];
        ByteArrayToHexString(key, hex, 16);
        EXPECT_STREQ(hex, c.hex) << (c.text ? c.text : "(null)");
        EXPECT_EQ(key[16], 0xEE) << "wrote past the 16 bytes";
    }
    // Nothing to compare: the call only has to return without writing through the null pointer.
    CopyKeyToBuf(nullptr, "abc");
}

TEST_F(ImageFileTest, InputsThatAreNoReadableRegularFileAreRefused) {
    const std::string fifo = dir_.File("fifo");
    // Opening a pipe to read normally waits until someone opens it to write. Nobody does here, so
    // a plain blocking open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Past the longest length an image may have, without the disk space.
    const std::string huge = dir_.File("huge.bin");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // One byte more than 0xFFFFFFFF. ftruncate only sets the length, so the file has no data
        // written to it.
        ASSERT_EQ(ftruncate(fd, 0x100000000LL), 0);
        ::close(fd);
    }
    // The input is judged before the output: with both at fault the result is ErrFileOpen, not
    // ErrOutputFile.
    struct Case {
        const char* name;
        const char* in;
        const char* out;
        int result;
    } cases[] = {
        {"null input", nullptr, "out.bin", ErrFileOpen},
        {"missing input", "missing.bin", "out.bin", ErrFileOpen},
        {"missing input, null output", "missing.bin", nullptr, ErrFileOpen},
        {"directory", ".", "out.bin", ErrFileOpen},
        {"pipe without a writer", "fifo", "out.bin", ErrFileOpen},
        {"endless device", "/dev/zero", "out.bin", ErrFileOpen},
        {"longer than 0xFFFFFFFF bytes", "huge.bin", "out.bin", ErrFileOpen},
    };
    for (const auto& c : cases) {
        // An absolute path such as /dev/zero is used as it stands; the other names are placed in
        // the test's directory.
        const std::string in = c.in == nullptr ? "" : (c.in[0] == '/' ? c.in : dir_.File(c.in));
        const std::string out = c.out == nullptr ? "" : dir_.File(c.out);
        EXPECT_EQ(EncBinFile(c.in ? in.c_str() : nullptr, c.out ? out.c_str() : nullptr, "k"), c.result) << c.name;
        EXPECT_FALSE(dir_.Exists("out.bin")) << c.name << ": nothing may be written";
    }
}

TEST_F(ImageFileTest, OutputsThatCannotBeWritten) {
    const std::string in = dir_.Write("plain.bin", Pattern(20));
    // A missing output name has a result of its own, while a name that cannot be written gives
    // ErrFileWrite.
    EXPECT_EQ(EncBinFile(in.c_str(), nullptr, "k"), ErrOutputFile);
    std::filesystem::create_directory(dir_.File("dir"));
    EXPECT_EQ(EncBinFile(in.c_str(), dir_.File("dir").c_str(), "k"), ErrFileWrite);
    // Missing parent directories are not created.
    EXPECT_EQ(EncBinFile(in.c_str(), dir_.File("no/such/dir.bin").c_str(), "k"), ErrFileWrite);
    EXPECT_EQ(dir_.Read("plain.bin"), Pattern(20));
}

// A pipe holds far less than an image: the writer must wait for a slow
// reader rather than fail once the pipe is full.
TEST_F(ImageFileTest, OutputPipeWithASlowReaderGetsTheWholeImage) {
    const Bytes plain = Pattern(300 * 1024);
    const std::string in = dir_.Write("plain.bin", plain);
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader's end is open before the writer's, which a pipe needs.
    const int reading = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reading, 0);
    ASSERT_EQ(fcntl(reading, F_SETFL, 0), 0);
    Bytes received;
    std::thread reader([&] {
        // Makes the reader slow enough for the pipe to fill, and gives the writer time to open it:
        // a read with no writer returns 0, which would end the loop at once.
        usleep(100000);
        unsigned char chunk[4096];
        for (ssize_t got; (got = ::read(reading, chunk, sizeof chunk)) > 0;) {
            received.insert(received.end(), chunk, chunk + got);
        }
    });
    EXPECT_EQ(EncBinFile(in.c_str(), fifo.c_str(), "k"), ErrNone);
    // The reader ends when the writer closes the pipe and read returns 0. Only after the join may
    // this thread look at received.
    reader.join();
    ::close(reading);
    EXPECT_EQ(received, Enciphered(plain, DownLoadKeyOf("k")));
}

TEST_F(ImageFileTest, SamePathInAndOutIsReplacedByItsEncipheredForm) {
    // Five whole blocks and a tail of 4. Since both names are one file, the input has to be read
    // completely before the output is overwritten.
    const Bytes plain = Pattern(44);
    const std::string file = dir_.Write("image.bin", plain);
    ASSERT_EQ(EncBinFile(file.c_str(), file.c_str(), "key"), ErrNone);
    EXPECT_EQ(dir_.Read("image.bin"), Enciphered(plain, DownLoadKeyOf("key")));
}

// A program being run cannot be opened for writing (ETXTBSY), not even by
// root: the one output that cannot be written whatever the permissions.
TEST_F(ImageFileTest, SamePathKeepsTheImageWhenTheOutputCannotBeWritten) {
    const std::string file = dir_.File("running");
    std::filesystem::copy_file("/bin/sleep", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    const Bytes image = dir_.Read("running");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(file.c_str(), "sleep", "30", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves at once, so the child does not run the test
        // program's exit handlers or go on with the tests.
        _exit(127);
    }
    // The file is busy once the child runs it.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    // Until execl has taken effect the link names the test program, and the copy could still be
    // written. The wait is at most 400 times 5 ms, about two seconds.
    for (int i = 0; i < 400; ++i) {
        std::error_code error;
        if (std::filesystem::read_symlink(exe, error) == file) break;
        usleep(5000);
    }
    EXPECT_EQ(EncBinFile(file.c_str(), file.c_str(), "key"), ErrFileWrite);
    kill(child, SIGKILL);
    // Reaps the killed child so that it does not stay behind as a zombie.
    waitpid(child, nullptr, 0);
    // The failed call must leave the image complete: not emptied, and not partly enciphered.
    EXPECT_EQ(dir_.Read("running"), image);
}

// Ill-formed UTF-8 in a path reads as U+FFFD, one for each maximal subpart.
TEST_F(ImageFileTest, PathsAreReadAsUtf8WithReplacement) {
    // U+FFFD in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // A sequence that starts well but is cut short, such as E2 82 or F0 9F 98, becomes one
    // replacement. Bytes that cannot start or continue a valid sequence are replaced singly: two
    // for C0 AF and three for the surrogate ED A0 80. Well-formed text is kept.
    struct Case {
        std::string given;
        std::string named;
    } cases[] = {
        {"plain-\xC3\xA9", "plain-\xC3\xA9"},
        {"lone-\xFF", "lone-" + r},
        {"cut-\xE2\x82", "cut-" + r},
        {"overlong-\xC0\xAF", "overlong-" + r + r},
        {"surrogate-\xED\xA0\x80", "surrogate-" + r + r + r},
        {"cut-\xF0\x9F\x98-end", "cut-" + r + "-end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // The input is created under the repaired name and opened under the given one, so the call
        // succeeds only if the path is converted as expected. The output is looked up by its
        // repaired name too.
        dir_.Write(c.named + ".in", Pattern(9));
        ASSERT_EQ(EncBinFile(dir_.File(c.given + ".in").c_str(), dir_.File(c.given + ".out").c_str(), ""), ErrNone);
        EXPECT_EQ(dir_.Read(c.named + ".out"), Enciphered(Pattern(9), DownLoadKeyOf("")));
    }
}

}  // namespace
}  // namespace k5test
