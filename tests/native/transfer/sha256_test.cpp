#include "core/transfer/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using parlivo::transfer::Sha256;

constexpr const char* empty_sum = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abc_sum = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The manifest's sums must be the ones sha256sum prints, or a backup could only be checked by
// this app; and a sum starts over after each digest, as a backup sums file after file with one.
TEST(Sha256, GivesTheStandardSumPieceByPieceAndStartsOverAfterEachDigest) {
    Sha256 sum;
    EXPECT_EQ(sum.hex_digest(), empty_sum);
    sum.update("a");
    sum.update("");
    sum.update("bc");
    EXPECT_EQ(sum.hex_digest(), abc_sum);
    sum.update("abc");
    EXPECT_EQ(sum.hex_digest(), abc_sum);

    const std::string million(1'000'000, 'a');
    sum.update(million);
    EXPECT_EQ(sum.hex_digest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
