// The formatter: fixed-width fields, layouts and free-form records, against the record notation.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

#include "record_format.hpp"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

std::string formatted(std::string_view layout, std::vector<Item> values) {
  Layout l(layout);
  std::string out;
  l.format(values, out);
  return out;
}

std::string free_form(std::vector<Item> values) {
  std::string out;
  format_free(values, out);
  return out;
}

struct FieldCase {
  const char* layout;
  Item value;
  const char* expected;  // without the CR LF
};

TEST(RecordLayout, SingleFieldsFollowTheRecordNotation) {
  const FieldCase cases[] = {
      {"(I7)", 42, "     42"},
      {"(I7)", -42, "    -42"},
      {"(I3)", 12345, "***"},
      {"(I2)", -10, "**"},
      {"(E13.5)", 0.0, "  0.00000E+00"},
      {"(E13.5)", -0.0, "  0.00000E+00"},  // negative zero loses its sign
      {"(E13.5)", 1000.0, "  0.10000E+04"},
      {"(E13.5)", -250.0, " -0.25000E+03"},
      {"(E13.5)", 0.0625, "  0.62500E-01"},
      {"(E13.5)", 8.414709848, "  0.84147E+01"},
      {"(E13.5)", 9.999996, "  0.10000E+02"},    // rounding carries into the exponent
      {"(E13.5)", 1.2345e100, "  0.12345+101"},  // three exponent digits replace the letter
      {"(E13.5)", -1.2345e-101, " -0.12345-100"},
      {"(E13.5)", 1.2345e-100, "  0.12345E-99"},
      {"(E11.5)", -1.0, "-.10000E+01"},  // no room for the zero before the point
      {"(E10.5)", -1.0, "**********"},
      {"(E13.5)", nan_value, "          NaN"},
      {"(E13.5)", inf, "     Infinity"},
      {"(E13.5)", -inf, "    -Infinity"},
      {"(D16.4)", 1.5, "      0.1500D+01"},
      {"(D15.5)", 205000.0, "    0.20500D+06"},
      {"(D12.5)", 0.001, " 0.10000D-02"},
      {"(F12.5)", 0.5, "     0.50000"},
      {"(F12.5)", -1.0f, "    -1.00000"},
      {"(F12.5)", 123456.0, "123456.00000"},
      {"(F12.5)", 1000000.0, "************"},
      {"(F12.5)", -100000.0, "************"},
      {"(F12.5)", -0.0, "     0.00000"},
      {"(F12.5)", 1e300, "************"},
      {"(F7.5)", 0.5, "0.50000"},
      {"(F6.5)", 0.5, ".50000"},  // no room for the leading zero
      {"(F7.5)", -0.5, "-.50000"},
      {"(F10.3)", 0.5, "     0.500"},
      {"(F15.3)", 0.25, "          0.250"},
      {"(F10.3)", nan_value, "       NaN"},
      {"(F5.3)", inf, "  Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.layout, {c.value}), std::string(c.expected) + "\r\n")
        << c.layout << " value " << c.value.d << " / " << c.value.i;
  }
}

TEST(RecordLayout, SkipsSlashesTextsAndReversion) {
  struct Case {
    const char* layout;
    std::vector<Item> values;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // a skip at the end of a layout adds nothing; inside it becomes blanks
      {"(/,TR2,\"istage =\",I10,TR3,\"  time =\",E15.7,TR3)",
       {4, 0.5},
       "\r\n  istage =         4     time =  0.5000000E+00\r\n"},
      {"(2I8,1X,F12.5)", {2, 3, 0.5}, "       2       3      0.50000\r\n"},
      // items run out: the record ends at the next data field, unused fields stay away
      {"(I7,6E13.5)",
       {3, 2000.0, -250.0, 0.0},
       "      3  0.20000E+04 -0.25000E+03  0.00000E+00\r\n"},
      // texts after the last value are still written
      {"(\"Structure =\",I14,TR5,\"(1:Truss, 2:Rahmen)\")",
       {2},
       "Structure =             2     (1:Truss, 2:Rahmen)\r\n"},
      {"(/,\"<< A >>\")", {}, "\r\n<< A >>\r\n"},
      {"(\"it's\",'a ''q''')", {}, "it'sa 'q'\r\n"},
      {"(I4,TR3,3D15.5)",
       {7, 1.0, 2.0, 3.0},
       "   7       0.10000D+01    0.20000D+01    0.30000D+01\r\n"},
      // the list outlasts the layout: it starts again on a new record, no empty record after
      {"(2I3)", {1, 2, 3, 4, 5}, "  1  2\r\n  3  4\r\n  5\r\n"},
      {"(2I3)", {1, 2, 3, 4}, "  1  2\r\n  3  4\r\n"},
      {"(2I3)", {}, "\r\n"},
      // an integer under a real field is written as a real
      {"(F5.1)", {3}, "  3.0\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.layout, c.values), c.expected) << c.layout;
  }
}

TEST(RecordLayout, ConnectionRecordsHoldSixElementsPerLine) {
  for (int nelem : {0, 6, 7, 13}) {
    std::vector<Item> ends;
    for (int e = 1; e <= nelem; ++e) {
      ends.emplace_back(e);
      ends.emplace_back(e + 1);
    }
    std::string out = formatted("(12I7)", ends);
    std::vector<std::size_t> lengths;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lengths.push_back(line.size() - 1);
    std::vector<std::size_t> expected;
    if (nelem == 0) expected = {0};
    for (int left = nelem; left > 0; left -= 6) expected.push_back(14 * std::min(left, 6));
    EXPECT_EQ(lengths, expected) << nelem << " elements";
  }
}

TEST(FreeFormRecord, NumbersFollowTheListRules) {
  const FieldCase cases[] = {
      {"", 0.5, "  0.500000000000000     "},
      {"", 1.0, "   1.00000000000000     "},
      {"", 123.456, "   123.456000000000     "},
      {"", -0.5, " -0.500000000000000     "},
      {"", 2.0 / 3.0, "  0.666666666666667     "},
      {"", 0.0625, "  6.250000000000000E-002"},
      {"", 1e15, "  1.000000000000000E+015"},
      {"", 0.0, "  0.000000000000000E+000"},
      {"", -0.0, "  0.000000000000000E+000"},
      {"", 0.09999999999999999, "  0.100000000000000     "},  // rounds into the fixed range
      // the form is chosen at 15 digits, the exponent form then shows 16
      {"", 999999999999999.9, "  9.999999999999999E+014"},
      {"", -1.5e-300, " -1.500000000000000E-300"},
      {"", nan_value, "                     NaN"},
      {"", inf, "                Infinity"},
      {"", -inf, "               -Infinity"},
      {"", 7, "           7"},
      {"", -2147483647 - 1, " -2147483648"},
      {"", 0.0f, "  0.0000000E+00"},
      {"", 0.5f, "  0.5000000    "},
      {"", 0.0625f, "  6.2500000E-02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(free_form({c.value}), std::string(c.expected) + "\r\n") << c.value.d;
  }
}

TEST(FreeFormRecord, TextsTakeABlankOnlyFirstOrAfterANumber) {
  EXPECT_EQ(free_form({"lena =", 12, "/", 5000}), " lena =          12 /        5000\r\n");
  EXPECT_EQ(free_form({"-- Displacements --"}), " -- Displacements --\r\n");
  EXPECT_EQ(free_form({"a", "b", 1, 2}), " ab           1           2\r\n");
  EXPECT_EQ(free_form({0.5, 0.25}), "  0.500000000000000       0.250000000000000     \r\n");
}

}  // namespace

namespace {

// Digits rounded from the exact binary value by the C library, the slow way, as the reference.
std::string exact_scientific(double a, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, a);
  return buf;
}

std::string reference_exponent_field(double v, int width, int decimals, char letter = 'E') {
  const std::string s = exact_scientific(std::fabs(v), decimals);
  std::string digits = s.substr(0, 1) + (decimals > 1 ? s.substr(2, decimals - 1) : "");
  const int x = std::stoi(s.substr(s.find('e') + 1)) + 1;
  const int ax = x < 0 ? -x : x;
  char exp[16];
  // an exponent of three digits takes the letter's column
  if (ax > 99) {
    std::snprintf(exp, sizeof exp, "%c%03d", x < 0 ? '-' : '+', ax);
  } else {
    std::snprintf(exp, sizeof exp, "%c%c%02d", letter, x < 0 ? '-' : '+', ax);
  }
  std::string body = std::string(v < 0 ? "-" : "") + "0." + digits + exp;
  return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

// A free-form real by its rules, from exactly rounded digits: the double (15 significant
// digits, 24 columns) or the single (7 digits, 15 columns).
std::string reference_free_real(double v, int sig = 15) {
  const bool is_double = sig == 15;
  const int width = is_double ? 24 : 15;
  const double a = std::fabs(v);
  std::string s = exact_scientific(a, sig);
  int x = std::stoi(s.substr(s.find('e') + 1));
  const std::string sign = v < 0 ? "-" : "";
  if (x >= -1 && x <= sig - 1) {
    const std::string digits = s.substr(0, 1) + s.substr(2, static_cast<std::size_t>(sig - 1));
    const std::string body =
        sign + (x == -1 ? "0." + digits : digits.substr(0, x + 1) + "." + digits.substr(x + 1));
    const int trailing = is_double ? 5 : 4;
    return std::string(static_cast<std::size_t>(width - trailing) - body.size(), ' ') + body +
           std::string(static_cast<std::size_t>(trailing), ' ');
  }
  s = exact_scientific(a, sig + 1);
  x = std::stoi(s.substr(s.find('e') + 1));
  char exp[16];
  std::snprintf(exp, sizeof exp, is_double ? "E%c%03d" : "E%c%02d", x < 0 ? '-' : '+',
                x < 0 ? -x : x);
  const std::string body = sign + s.substr(0, s.find('e')) + exp;
  return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

// A fixed sequence of pseudo-random 64-bit numbers.
struct Xorshift {
  uint64_t state;
  uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Normal values take a fast path; subnormal values carry fewer significant bits than the
// digits asked for, so their shortest round-trip digits are no guide to their rounding. Every
// field must round the exact binary value either way.
TEST(RecordLayout, DigitsAgreeWithExactRounding) {
  Layout e13("(E13.5)");
  Layout d15("(D15.5)");
  Layout e15("(E15.7)");
  Xorshift next{88172645463325252ull};
  std::vector<double> values = {0.15625, 1.00005,     9.99995,   99999.5, 0.999995, 0.9999995,
                                2.5e-5,  1.234565e10, 7.0000005, 1e22,    1e-22,    123456.5};
  for (int i = 0; i < 50000; ++i) {
    const double mantissa = static_cast<double>(next() % 10000000000ull) / 1e9;
    const int exponent = static_cast<int>(next() % 60) - 30;
    values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    // values sitting near a rounding half of five digits
    values.push_back((static_cast<double>(next() % 100000) + 0.5) * std::pow(10.0, exponent));
    // and of fifteen or sixteen digits
    values.push_back(static_cast<double>(next() % 10000000000000000ull) * 10.0 + 5.0);
    values.push_back(
        std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 400) - 250));
  }
  for (int i = 0; i < 20000; ++i) {
    // any subnormal: a mantissa of up to 52 bits times the smallest one
    values.push_back((i % 2 ? -1 : 1) *
                     std::ldexp(static_cast<double>(next() >> (12 + next() % 52)), -1074));
    // a subnormal near a rounding half of five digits
    const int exponent = -static_cast<int>(next() % 15) - 313;
    values.push_back((static_cast<double>(next() % 100000) + 0.5) * std::pow(10.0, exponent));
  }
  // powers of two: the doubles below lie closer than those above, so the shortest digits can
  // differ from the nearest sixteen (2^-44 is 5.684341886080801E-014, not ...802)
  for (int k = -1074; k <= 300; ++k) values.push_back(std::ldexp(1.0, k));
  for (double v : values) {
    if (v == 0) continue;
    std::string out;
    const Item item(v);
    e13.format(std::span<const Item>(&item, 1), out);
    ASSERT_EQ(out, reference_exponent_field(v, 13, 5) + "\r\n") << v;
    out.clear();
    d15.format(std::span<const Item>(&item, 1), out);
    ASSERT_EQ(out, reference_exponent_field(v, 15, 5, 'D') + "\r\n") << v;
    out.clear();
    e15.format(std::span<const Item>(&item, 1), out);
    ASSERT_EQ(out, reference_exponent_field(v, 15, 7) + "\r\n") << v;
    out.clear();
    format_free(std::span<const Item>(&item, 1), out);
    ASSERT_EQ(out, reference_free_real(v) + "\r\n") << v;
  }

  // Single-precision items: values that are subnormal as singles, and the smallest normal ones.
  std::vector<float> singles;
  for (int i = 0; i < 20000; ++i) {
    singles.push_back(std::ldexp(static_cast<float>(next() >> (41 + next() % 23)), -149));
  }
  for (int k = -149; k <= -120; ++k) singles.push_back(std::ldexp(1.0f, k));
  for (float v : singles) {
    if (v == 0) continue;
    std::string out;
    const Item item(v);
    format_free(std::span<const Item>(&item, 1), out);
    ASSERT_EQ(out, reference_free_real(v, 7) + "\r\n") << v;
  }
}

// The smallest subnormal round-trips as 5e-324 but is 4.9407e-324; fixed point shows zero.
TEST(RecordLayout, SubnormalFieldsShowTheirOwnDigits) {
  const FieldCase cases[] = {
      {"(D15.5)", 4.9406564584124654e-324, "    0.49407-323"},
      {"(E13.5)", 9.99988671826830e-321, "  0.99999-320"},
      {"(E13.5)", -9.99988671826830e-321, " -0.99999-320"},
      {"(D16.4)", 2.2250738585072009e-308, "      0.2225-307"},  // the largest subnormal
      {"(F12.5)", 4.9406564584124654e-324, "     0.00000"},
      {"(F12.5)", -4.9406564584124654e-324, "    -0.00000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.layout, {c.value}), std::string(c.expected) + "\r\n")
        << c.layout << " value " << c.value.d;
  }
  EXPECT_EQ(free_form({4.9406564584124654e-324}), "  4.940656458412465E-324\r\n");
}

}  // namespace
