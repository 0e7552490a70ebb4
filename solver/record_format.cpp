// The fixed-width formatter: Fortran-style layouts and free-form records, built into strings.
// Pure text work: nothing here touches a file or the console (a malformed layout written into
// the code is an internal error that aborts at its construction).
#include "record_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "exit_paths.hpp"

namespace {

constexpr std::string_view crlf = "\r\n";

// Collects the characters of records in a local buffer and hands them to the output string in
// large pieces: a record is built from many short fields.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  ~Sink() { spill(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void append(std::string_view text) {
    if (text.size() > capacity / 2) {
      spill();
      out_.append(text);
      return;
    }
    if (n_ + text.size() > capacity) spill();
    std::memcpy(buf_ + n_, text.data(), text.size());
    n_ += text.size();
  }
  void append(std::size_t count, char c) {
    while (count > 0) {
      if (n_ == capacity) spill();
      const std::size_t k = std::min(count, capacity - n_);
      std::memset(buf_ + n_, c, k);
      n_ += k;
      count -= k;
    }
  }
  void push_back(char c) {
    if (n_ == capacity) spill();
    buf_[n_++] = c;
  }
  // Room for k characters written straight into the buffer (k at most capacity / 2).
  char* room(std::size_t k) {
    if (n_ + k > capacity) spill();
    return buf_ + n_;
  }
  void commit(std::size_t k) { n_ += k; }

 private:
  static constexpr std::size_t capacity = 4096;
  void spill() {
    out_.append(buf_, n_);
    n_ = 0;
  }
  std::string& out_;
  std::size_t n_ = 0;
  char buf_[capacity];
};

// ---- Numbers in fields ---------------------------------------------------------------------

void put_right(Sink& out, std::string_view body, int width) {
  if (static_cast<int>(body.size()) > width) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  if (width <= 64) {  // the fields of a record are short: straight into the buffer
    char* field = out.room(static_cast<std::size_t>(width));
    const std::size_t blanks = static_cast<std::size_t>(width) - body.size();
    for (std::size_t i = 0; i < blanks; ++i) field[i] = ' ';
    for (std::size_t i = 0; i < body.size(); ++i) field[blanks + i] = body[i];
    out.commit(static_cast<std::size_t>(width));
    return;
  }
  out.append(static_cast<std::size_t>(width) - body.size(), ' ');
  out.append(body);
}

// NaN and the infinities as words; the short forms only when the field is too narrow.
void put_special(Sink& out, double v, int width) {
  if (std::isnan(v)) {
    put_right(out, "NaN", width);
  } else if (v > 0) {
    put_right(out, width >= 8 ? std::string_view("Infinity") : std::string_view("Inf"), width);
  } else {
    put_right(out, width >= 9 ? std::string_view("-Infinity") : std::string_view("-Inf"), width);
  }
}

void put_integer(Sink& out, int64_t v, int width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put_right(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

// Digits of a by the exact path: correctly rounded from the binary value.
int exact_digits(double a, int count, char* digits) noexcept {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, count - 1);
  const char* p = buf;
  char* d = digits;
  *d++ = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') *d++ = *p++;
  }
  ++p;  // 'e'
  int x = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, x);
  return x;
}

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double negative_powers_of_ten[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                             1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                             1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
// Powers of ten up to 1e22 are exact doubles.
constexpr int exact_powers = static_cast<int>(std::size(powers_of_ten));
static_assert(std::size(negative_powers_of_ten) == std::size(powers_of_ten));

// The few digits (at most 7) of the fixed-width fields, from one multiplication by a power of
// ten: the scaled value is within about 3e-9 of the exact one, so its rounding is the exact
// rounding unless it lies within near_half of a half (then false, and the caller takes the
// exact path).
constexpr double near_half = 1e-8;

bool few_digits(double a, int count, char* digits, int& x) noexcept {
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0) return false;  // subnormal
  // floor(log10(2) * e) for the binary exponent e of a
  x = ((biased - 1023) * 78913) >> 18;
  const double low = powers_of_ten[count - 1] - 0.5;
  const double high = powers_of_ten[count] - 0.5;
  double m = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = count - 1 - x;
    if (k >= exact_powers || -k >= exact_powers) return false;
    // a negative power is not exact, but its one extra rounding stays far inside the margin
    m = k >= 0 ? a * powers_of_ten[k] : a * negative_powers_of_ten[-k];
    // near the half below the first or above the last kept digit's range: as near a half
    if (std::fabs(m - low) < near_half || std::fabs(m - high) < near_half) return false;
    if (m < low) {
      --x;
    } else if (m >= high) {
      ++x;
    } else {
      break;
    }
  }
  if (!(m >= low && m < high)) return false;
  auto r = static_cast<uint64_t>(m);  // m > 0: truncation is the floor
  const double fraction = m - static_cast<double>(r);
  if (std::fabs(fraction - 0.5) < near_half) return false;
  r += fraction > 0.5 ? 1 : 0;
  if (r >= static_cast<uint64_t>(powers_of_ten[count])) {  // 9.99995 became 10.0000
    r /= 10;
    ++x;
  }
  for (int i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  return true;
}

// A power of two: the doubles below it lie twice as close as those above, so its round-trip
// interval is lopsided and the shortest digits need not be the nearest ones.
bool is_power_of_two(double a) noexcept {
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  return (bits & ((uint64_t{1} << 52) - 1)) == 0;
}

// Decimal digits of a (finite, > 0) rounded to `count` significant digits, and the decimal
// exponent x of the first digit. The shortest round-trip digits are rounded where that gives
// the same digits as rounding the exact binary value: always, except when they end in a lone
// 5 just past the last kept digit, or when they are shorter than the grid asked for and that
// grid can be finer than the spacing of doubles near a: a 16-digit grid when they are shorter
// than it or are those of a power of two, and any grid for a subnormal value (the smallest
// one, 4.94e-324, round-trips as 5e-324). Those cases take the exact path.
int significant_digits(double a, int count, char* digits) noexcept {
  int fast_exponent = 0;
  if (count <= 7 && few_digits(a, count, digits, fast_exponent)) return fast_exponent;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  char shortest[24];
  int n = 0;
  const char* p = buf;
  shortest[n++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') shortest[n++] = *p++;
  }
  ++p;  // 'e'
  int x = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, x);
  if (n <= count) {
    if ((count > 15 && (n < count || is_power_of_two(a))) ||
        a < std::numeric_limits<double>::min()) {
      return exact_digits(a, count, digits);
    }
    std::memcpy(digits, shortest, static_cast<std::size_t>(n));
    std::memset(digits + n, '0', static_cast<std::size_t>(count - n));
    return x;
  }
  const char next = shortest[count];
  if (next == '5' && n == count + 1) return exact_digits(a, count, digits);
  std::memcpy(digits, shortest, static_cast<std::size_t>(count));
  if (next >= '5') {
    int i = count - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      ++x;
    } else {
      ++digits[i];
    }
  }
  return x;
}

// Fw.d: fixed point; the "0" before the point only when the field has room for it.
void put_fixed(Sink& out, double v, int width, int decimals) {
  if (!std::isfinite(v)) {
    put_special(out, v, width);
    return;
  }
  const bool negative = v < 0;  // a negative zero keeps no sign
  const double a = std::fabs(v);
  if (a >= 1e25 && a >= std::pow(10.0, width)) {  // cannot fit: no need to print the digits
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  char buf[400];
  char* p = buf;
  if (negative) *p++ = '-';
  auto r = std::to_chars(p, buf + sizeof buf - 1, a, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (decimals == 0) *end++ = '.';
  std::string_view body(buf, static_cast<std::size_t>(end - buf));
  if (static_cast<int>(body.size()) > width && p[0] == '0' && p[1] == '.') {
    // drop the optional zero before the point
    std::memmove(p, p + 1, static_cast<std::size_t>(end - p - 1));
    body = std::string_view(buf, body.size() - 1);
  }
  put_right(out, body, width);
}

// Ew.d and Dw.d: 0.ddd, the letter, the exponent's sign and two digits; an exponent of three
// digits takes the letter's column.
void put_exponent(Sink& out, double v, int width, int decimals, char letter) {
  if (!std::isfinite(v)) {
    put_special(out, v, width);
    return;
  }
  char digits[64];
  int exponent = 0;
  const int count = decimals < 1 ? 1 : decimals;
  if (v == 0) {
    std::memset(digits, '0', static_cast<std::size_t>(count));
  } else {
    exponent = significant_digits(std::fabs(v), count, digits) + 1;
  }
  char buf[96];
  char* p = buf;
  if (v < 0) *p++ = '-';
  char* zero = p;
  *p++ = '0';
  *p++ = '.';
  std::memcpy(p, digits, static_cast<std::size_t>(decimals));
  p += decimals;
  const int ax = exponent < 0 ? -exponent : exponent;
  if (ax > 999) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  if (ax <= 99) *p++ = letter;
  *p++ = exponent < 0 ? '-' : '+';
  if (ax > 99) *p++ = static_cast<char>('0' + ax / 100);
  *p++ = static_cast<char>('0' + ax / 10 % 10);
  *p++ = static_cast<char>('0' + ax % 10);
  std::size_t len = static_cast<std::size_t>(p - buf);
  if (static_cast<int>(len) > width) {
    std::memmove(zero, zero + 1, static_cast<std::size_t>(p - zero - 1));
    --len;
  }
  put_right(out, std::string_view(buf, len), width);
}

// Free-form real: `sig` significant digits in fixed form for 0.1 <= r < 10^sig, else one
// digit, a point and `sig` digits with an exponent of `exp_digits` digits.
void put_free_real(Sink& out, double v, int width, int sig, int exp_digits,
                   std::string_view zero_text) {
  if (v == 0) {
    put_right(out, zero_text, width);
    return;
  }
  if (!std::isfinite(v)) {
    put_special(out, v, width);
    return;
  }
  const bool negative = v < 0;
  const double a = std::fabs(v);
  char digits[40];
  char buf[64];
  char* p = buf;
  if (negative) *p++ = '-';
  int x = significant_digits(a, sig, digits);
  if (x >= -1 && x < sig) {
    if (x == -1) {
      *p++ = '0';
      *p++ = '.';
      std::memcpy(p, digits, static_cast<std::size_t>(sig));
      p += sig;
    } else {
      std::memcpy(p, digits, static_cast<std::size_t>(x + 1));
      p += x + 1;
      *p++ = '.';
      std::memcpy(p, digits + x + 1, static_cast<std::size_t>(sig - x - 1));
      p += sig - x - 1;
    }
    const int fixed_width = width - (width == 24 ? 5 : 4);
    put_right(out, std::string_view(buf, static_cast<std::size_t>(p - buf)), fixed_width);
    out.append(static_cast<std::size_t>(width - fixed_width), ' ');
    return;
  }
  x = significant_digits(a, sig + 1, digits);
  *p++ = digits[0];
  *p++ = '.';
  std::memcpy(p, digits + 1, static_cast<std::size_t>(sig));
  p += sig;
  *p++ = 'E';
  *p++ = x < 0 ? '-' : '+';
  const int ax = x < 0 ? -x : x;
  if (exp_digits == 3) *p++ = static_cast<char>('0' + ax / 100);
  *p++ = static_cast<char>('0' + ax / 10 % 10);
  *p++ = static_cast<char>('0' + ax % 10);
  put_right(out, std::string_view(buf, static_cast<std::size_t>(p - buf)), width);
}

[[noreturn]] void bad_layout(std::string_view format, std::string_view why) {
  std::string text = "internal error: record layout ";
  text.append(format).append(": ").append(why);
  std::fputs(message_line(text).c_str(), stderr);
  std::abort();
}

}  // namespace

// ---- Layout --------------------------------------------------------------------------------

struct Layout::Impl {
  enum class Op : uint8_t { text, skip, slash, integer, fixed, exponent };
  struct Edit {
    Op op;
    char letter = 0;
    int width = 0;
    int decimals = 0;
    std::string text;
  };
  std::vector<Edit> edits;
  bool has_data = false;
};

Layout::Layout(std::string_view format) : impl_(std::make_unique<Impl>()) {
  std::string_view f = format;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  f = trim(f);
  if (f.size() < 2 || f.front() != '(' || f.back() != ')') bad_layout(format, "no parentheses");
  f = f.substr(1, f.size() - 2);
  std::size_t i = 0;
  auto number = [&]() {
    int n = 0;
    bool any = false;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      n = n * 10 + (f[i] - '0');
      ++i;
      any = true;
    }
    if (!any) bad_layout(format, "number expected");
    return n;
  };
  while (i < f.size()) {
    char c = f[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    if (c == '/') {
      impl_->edits.push_back({Impl::Op::slash, 0, 0, 0, {}});
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= f.size()) bad_layout(format, "unterminated text");
        if (f[i] == c) {
          if (i + 1 < f.size() && f[i + 1] == c) {  // a doubled quote stands for itself
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += f[i++];
      }
      impl_->edits.push_back({Impl::Op::text, 0, 0, 0, std::move(text)});
      continue;
    }
    int repeat = 1;
    if (c >= '0' && c <= '9') {
      repeat = number();
      if (i >= f.size()) bad_layout(format, "descriptor expected");
      c = f[i];
    }
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ++i;
    Impl::Edit e{Impl::Op::text, 0, 0, 0, {}};
    switch (c) {
      case 'X': impl_->edits.push_back({Impl::Op::skip, 0, repeat, 0, {}}); continue;
      case 'T':
        if (i >= f.size() || std::toupper(static_cast<unsigned char>(f[i])) != 'R')
          bad_layout(format, "only TRn is supported");
        ++i;
        impl_->edits.push_back({Impl::Op::skip, 0, number(), 0, {}});
        continue;
      case 'I':
        e.op = Impl::Op::integer;
        e.width = number();
        break;
      case 'F':
      case 'E':
      case 'D':
        e.op = c == 'F' ? Impl::Op::fixed : Impl::Op::exponent;
        e.letter = c;
        e.width = number();
        if (i >= f.size() || f[i] != '.') bad_layout(format, "w.d expected");
        ++i;
        e.decimals = number();
        break;
      default: bad_layout(format, "unknown edit descriptor");
    }
    impl_->has_data = true;
    for (int r = 0; r < repeat; ++r) impl_->edits.push_back(e);
  }
}

Layout::~Layout() = default;

void Layout::format(std::span<const Item> values, std::string& text) const {
  Sink out(text);
  const auto& edits = impl_->edits;
  std::size_t next = 0;
  int pending = 0;  // skipped columns become blanks only when something follows them
  for (;;) {
    for (const auto& e : edits) {
      switch (e.op) {
        case Impl::Op::skip: pending += e.width; continue;
        case Impl::Op::slash:
          out.append(crlf);
          pending = 0;
          continue;
        case Impl::Op::text:
          out.append(static_cast<std::size_t>(pending), ' ');
          pending = 0;
          out.append(e.text);
          continue;
        default: break;
      }
      if (next == values.size()) {
        out.append(crlf);
        return;
      }
      out.append(static_cast<std::size_t>(pending), ' ');
      pending = 0;
      const Item& v = values[next++];
      const bool is_int = v.kind == Item::Kind::integer;
      switch (e.op) {
        case Impl::Op::integer:
          if (is_int) {
            put_integer(out, v.i, e.width);
          } else {
            out.append(static_cast<std::size_t>(e.width), '*');  // a real under I: no value fits
          }
          break;
        case Impl::Op::fixed:
          put_fixed(out, is_int ? static_cast<double>(v.i) : v.d, e.width, e.decimals);
          break;
        default:
          put_exponent(out, is_int ? static_cast<double>(v.i) : v.d, e.width, e.decimals, e.letter);
          break;
      }
    }
    out.append(crlf);
    if (next == values.size() || !impl_->has_data) return;
    pending = 0;  // the list outlasts the layout: it starts again on a new record
  }
}

// ---- Free-form records ---------------------------------------------------------------------

void format_free(std::span<const Item> values, std::string& text) {
  Sink out(text);
  bool blank_before_text = true;
  for (const Item& v : values) {
    switch (v.kind) {
      case Item::Kind::text:
        if (blank_before_text) out.push_back(' ');
        out.append(v.s);
        blank_before_text = false;
        continue;
      case Item::Kind::integer: put_integer(out, v.i, 12); break;
      case Item::Kind::real: put_free_real(out, v.d, 24, 15, 3, "0.000000000000000E+000"); break;
      case Item::Kind::single: put_free_real(out, v.d, 15, 7, 2, "0.0000000E+00"); break;
    }
    blank_before_text = true;
  }
  out.append(crlf);
}
