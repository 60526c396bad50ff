/*
 * Checks that enciphered text comes back only with its own key and in full length, a trailing line
 * break aside.
 */
#include "platform/cipher.h"

#include <gtest/gtest.h>

namespace tavrel::test {
namespace {

TEST(Cipher, DeciphersOnlyWhatWasEncipheredWithTheSameKey) {
  const std::string plain = "void main() {}\r\n\xC3\xA9";
  const std::string stored = QvCipherEncrypt2("qomra", plain);
  EXPECT_EQ(stored.find("main"), std::string::npos);
  EXPECT_EQ(QvCipherDecrypt2("qomra", stored), plain);
  EXPECT_EQ(QvCipherDecrypt2("qomra", stored + "\r\n"), plain);

  EXPECT_FALSE(QvCipherDecrypt2("other", stored));
  EXPECT_FALSE(QvCipherDecrypt2("qomra", plain));
  // Covers each proper prefix, the empty one included, so a cut text is refused rather than partly
  // deciphered.
  for (size_t length = 0; length < stored.size(); ++length) {
    EXPECT_FALSE(QvCipherDecrypt2("qomra", stored.substr(0, length))) << length;
  }
}

}  // namespace
}  // namespace tavrel::test
