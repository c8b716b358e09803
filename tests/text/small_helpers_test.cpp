/*
 * Covers small helpers from text/small_helpers.h: byte_array copying and clearing, moving a wide
 * output stream's write position back, storing a pointer with a count, errno access and
 * placeholder functions. Each test calls one helper directly and checks what it stores or returns.
 */
#include "text/small_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace small_helpers_test {

namespace {

TEST(ByteArrayHelpers, CopyAndClear) {
    const uint8 source[] = {1, 2, 3};
    // A copy is made only for a non-null buffer with a positive length; a zero, negative or null
    // input gives an empty array.
    byte_array copy = byte_array_from_buffer(source, 3);
    EXPECT_EQ(copy, (byte_array{1, 2, 3}));
    EXPECT_TRUE(byte_array_from_buffer(source, 0).empty());
    EXPECT_TRUE(byte_array_from_buffer(source, -4).empty());
    EXPECT_TRUE(byte_array_from_buffer(nullptr, 3).empty());
    byte_array_clear(copy);
    EXPECT_TRUE(copy.empty());
}

TEST(WstreamBackUp, MovesBackOrToStart) {
    std::wostringstream out;
    out << L"abcdef";
    // Backing up 2 from the end of "abcdef" makes later output overwrite "ef" and extend past the
    // old end, giving "abcdXY!". A step of 100 stops at position 0, so "z" overwrites "a". A
    // stream in a failed state refuses the move.
    ASSERT_TRUE(wstream_back_up(out, 2));
    out << L"XY!";
    EXPECT_EQ(out.str(), L"abcdXY!");
    ASSERT_TRUE(wstream_back_up(out, 100));
    out << L"z";
    EXPECT_EQ(out.str(), L"zbcdXY!");
    out.setstate(std::ios::failbit);
    EXPECT_FALSE(wstream_back_up(out, 1));
}

TEST(PointerAndCount, StoresBothAndExtendsTheCount) {
    const int target = 5;
    int count = 0;
    const void* pointer = nullptr;
    // The signed form returns the count it stored. The unsigned form returns it as 0xFFFFFFFF, the
    // 32-bit pattern of -1, rather than all 64 bits set.
    EXPECT_EQ(store_pointer_and_count(&target, -1, &count, &pointer), -1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(pointer, &target);
    EXPECT_EQ(store_pointer_and_count_u(&target, -1, &count, &pointer), 0xFFFFFFFFULL);

    count_pointer_pair pair;
    make_count_pointer_pair(&target, 3, pair);
    EXPECT_EQ(pair.count, 3);
    EXPECT_EQ(pair.pointer, &target);
}

TEST(SmallHelpers, ErrnoAndPlaceholders) {
    errno = ENOENT;
    // last_errno reports the errno value set just before the call.
    EXPECT_EQ(last_errno(), ENOENT);
    EXPECT_TRUE(placeholder_true());
    EXPECT_TRUE(placeholder_true_alt());
    EXPECT_FALSE(placeholder_false());
    placeholder_noop();
}

}  // namespace

}  // namespace small_helpers_test
