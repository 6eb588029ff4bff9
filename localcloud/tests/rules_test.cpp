/*
 * Checks the small rules behind accounts, star listings, credentials and URL coding by calling
 * their functions directly, with no server or database. The parsers report bad input as an empty
 * optional, so the tests tell a refused value apart from a default or a clamped one. Random output
 * is checked by its properties, because its value differs on every call.
 */
#include <gtest/gtest.h>

#include "accounts/account_rules.hpp"
#include "accounts/credentials.hpp"
#include "http/url_coding.hpp"
#include "stars/star_ledger.hpp"

namespace zelk::localcloud {
namespace {

TEST(AccountRules, AcceptsMobileNumbersAndEmailAddressesOnly) {
  // display keeps the account as typed apart from the outer spaces; key is the lower-case form, so
  // addresses differing only in case lead to the same key.
  struct Case {
    std::string raw;
    bool valid;
    std::string display;
    std::string key;
    bool is_phone;
  };
  // The refused numbers each break one rule: too short, a first digit other than 1, and 12 digits
  // instead of 11. The refused addresses lack a dot, have nothing before or after it, contain a
  // space or have two @ signs.
  const std::vector<Case> cases = {
      {" 13800138000 ", true, "13800138000", "13800138000", true},
      {"Foo.Bar@Example.COM", true, "Foo.Bar@Example.COM", "foo.bar@example.com", false},
      {"a@b.c", true, "a@b.c", "a@b.c", false},
      {"12345", false, "", "", false},
      {"23800138000", false, "", "", false},
      {"138001380001", false, "", "", false},
      {"a@b", false, "", "", false},
      {"a@.b", false, "", "", false},
      {"a@b.", false, "", "", false},
      {"a b@c.d", false, "", "", false},
      {"a@@b.c", false, "", "", false},
      {"", false, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto name = parse_account(c.raw);
    ASSERT_EQ(name.has_value(), c.valid);
    // Validity was asserted just above, so an empty result here is an expected refusal with
    // nothing more to compare.
    if (!name) continue;
    EXPECT_EQ(name->display, c.display);
    EXPECT_EQ(name->key, c.key);
    EXPECT_EQ(name->is_phone, c.is_phone);
  }
}

TEST(AccountRules, PasswordLengthCountsCharactersNotBytes) {
  EXPECT_FALSE(password_long_enough("12345"));
  EXPECT_TRUE(password_long_enough("123456"));
  EXPECT_FALSE(password_long_enough("密码密码密"));  // 5 characters, 15 bytes
  // Six characters in 18 bytes. The line before shows why bytes must not be counted: 15 would pass
  // easily.
  EXPECT_TRUE(password_long_enough("密码密码密码"));
  EXPECT_TRUE(password_long_enough("      "));  // counted as typed, not trimmed
}

TEST(StarLedger, TransactionLimitIsTruncatedAndClamped) {
  // No parameter at all means the default of 100, unlike an empty one, which is refused below.
  EXPECT_EQ(parse_transaction_limit(std::nullopt), 100);
  EXPECT_EQ(parse_transaction_limit("0"), 1);
  EXPECT_EQ(parse_transaction_limit("-3"), 1);
  // The fraction is cut off, not rounded. Numbers outside 1 to 200 are moved to the nearest limit.
  EXPECT_EQ(parse_transaction_limit("12.9"), 12);
  EXPECT_EQ(parse_transaction_limit("500"), 200);
  EXPECT_EQ(parse_transaction_limit("abc"), std::nullopt);
  EXPECT_EQ(parse_transaction_limit(""), std::nullopt);
  // Needs its own case because common number parsers accept "nan", and it cannot be clamped to a
  // range.
  EXPECT_EQ(parse_transaction_limit("nan"), std::nullopt);
}

TEST(Credentials, HashIsSaltedAndVerifiesOnlyTheSameSecret) {
  const auto first = hash_secret("secret1");
  const auto second = hash_secret("secret1");
  // Equal secrets give different hashes, so hashes can be checked only through verify_secret and
  // never by comparing them.
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find("secret1"), std::string::npos);
  EXPECT_TRUE(verify_secret("secret1", first));
  EXPECT_TRUE(verify_secret("secret1", second));
  EXPECT_FALSE(verify_secret("secret2", first));
  // A damaged stored value must count as a mismatch and not throw. The last one is a real hash
  // with two characters missing, so a matching beginning is not enough.
  for (const std::string& broken :
       std::vector<std::string>{"", "scrypt$16384$8$1$zz$00", "plain", first.substr(0, first.size() - 2)}) {
    EXPECT_FALSE(verify_secret("secret1", broken)) << broken;
  }
}

TEST(Credentials, ResetCodesAreEightDigits) {
  // Repeated because the digits are random. About one code in ten should start with 0, so 50
  // rounds are likely to show a lost leading zero as a short code.
  for (int i = 0; i < 50; ++i) {
    const auto code = random_digits(8);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  }
}

TEST(UrlCoding, DecodesWhatTheInterfaceEncodesAndRefusesMalformedEscapes) {
  EXPECT_EQ(percent_decode("%E5%9B%BE%20a.png"), "图 a.png");
  // The space and each byte of the UTF-8 character are escaped with upper-case digits, while
  // parentheses stay as they are.
  EXPECT_EQ(percent_encode("图 a(1).png"), "%E5%9B%BE%20a(1).png");
  // The percent sign must be escaped too, or decoding would take it for the start of an escape.
  EXPECT_EQ(percent_decode(percent_encode("a/b?c#d%")), "a/b?c#d%");
  // One escape is cut short and the next has digits that are not hexadecimal; both refuse the
  // whole text instead of keeping it as typed.
  EXPECT_EQ(percent_decode("bad%2"), std::nullopt);
  EXPECT_EQ(percent_decode("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace zelk::localcloud
