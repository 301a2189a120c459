/*
 * Checks that a string type for secrets copies deeply, empties its source on a move, compares
 * whole content and wipes the std::string it adopts.
 */
#include "base/SecureString.h"

#include <gtest/gtest.h>

#include <string>

namespace ojovela {
namespace {

TEST(SecureStringTest, CopiesAreIndependentAndEqual) {
    SecureString original("contraseña ñ 1234567890 larga");
    SecureString copy = original;
    EXPECT_EQ(copy, original);
    // Distinct addresses prove that the copy has its own bytes, so clearing it below cannot touch
    // the original.
    EXPECT_NE(copy.data(), original.data());
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(original.view(), "contraseña ñ 1234567890 larga");
}

TEST(SecureStringTest, MovingLeavesTheSourceEmpty) {
    // One short and one long text, because a string with inline storage copies short text on a
    // move and hands over a pointer for long text.
    for (const char* text : {"corta", "una contraseña bastante más larga que el búfer interno"}) {
        SecureString source(text);
        SecureString target(std::move(source));
        EXPECT_EQ(target.view(), text);
        EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
        SecureString assigned;
        assigned = std::move(target);
        EXPECT_EQ(assigned.view(), text);
        EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
    }
}

TEST(SecureStringTest, AdoptWipesTheBytesOfTheSourceString) {
    std::string plain = "secreto-de-prueba-con-mas-de-quince-bytes";
    // Taken before the adoption, which empties the string; the address stays readable while plain
    // lives and keeps its allocation.
    const char* buffer = plain.data();
    const auto size = plain.size();
    SecureString secret = SecureString::adopt(plain);
    EXPECT_EQ(secret.view(), "secreto-de-prueba-con-mas-de-quince-bytes");
    EXPECT_TRUE(plain.empty());
    // The string keeps its buffer after clear(); every byte that held the secret is zero.
    for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

TEST(SecureStringTest, EqualityComparesWholeContent) {
    EXPECT_EQ(SecureString("abc"), SecureString("abc"));
    EXPECT_FALSE(SecureString("abc") == SecureString("abd"));
    EXPECT_FALSE(SecureString("abc") == SecureString("abcd"));
    EXPECT_EQ(SecureString(), SecureString(""));
}

}  // namespace
}  // namespace ojovela
