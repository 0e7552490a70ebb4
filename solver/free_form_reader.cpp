// Free-form input reader: the line rules of whole reads and the number forms they accept.
#include "free_form_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exit_paths.hpp"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// optional sign, digits with an optional point, an optional exponent with E or D
bool is_real_form(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

// The UTF-8 byte-order mark that some editors put at the start of a text file.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The numbers that stand at the start of a piece of a line, separated as values are; what
// follows the first word that is no number is a remark and not counted.
int leading_numbers(std::string_view piece) {
  int count = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < piece.size() && (is_blank(piece[i]) || piece[i] == ',')) ++i;
    if (i == piece.size()) return count;
    const std::size_t start = i;
    while (i < piece.size() && !is_blank(piece[i]) && piece[i] != ',') ++i;
    if (!is_real_form(piece.substr(start, i - start))) return count;
    ++count;
  }
}

// A line as a warning quotes it: without its line end, and cut short when long.
std::string quoted_line(std::string_view line) {
  constexpr std::size_t shown = 160;
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  if (line.size() <= shown) return "\"" + printable_text(line) + "\"";
  return "\"" + printable_text(line.substr(0, shown)) + "...\"";
}

std::string numbers_text(int count) {
  return std::to_string(count) + (count == 1 ? " number" : " numbers");
}

// What numbers left at the end of a line usually mean.
const char* unread_meaning(std::string_view line) {
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  if (line.find('\r') != std::string_view::npos) {
    return "the line holds CR bytes, which do not end a line: convert line ends of CR alone to "
           "LF";
  }
  return "it usually means a decimal comma, a number split by a blank, or one value too many";
}

void warn_on_standard_error(const std::string& warning) {
  const std::string line = message_line(warning);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string printable_text(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 0xF];
    }
  }
  return shown;
}

FreeFormReader::FreeFormReader(std::string name)
    : name_(std::move(name)), warning_sink_(warn_on_standard_error) {}

bool FreeFormReader::open() {
  const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw InputError{exit_open_failure, "cannot open " + name_ + ": " + std::strerror(errno)};
  }
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw InputError{exit_open_failure, "cannot read " + name_ + ": " + std::strerror(err)};
    }
    if (n == 0) break;
    all.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  load_text(std::move(all));
  return true;
}

void FreeFormReader::load_text(std::string text) {
  text_ = std::move(text);
  next_line_ = 0;
  in_line_ = false;
  line_no_ = 0;
}

void FreeFormReader::begin_read(std::string_view group) {
  group_ = group;
  in_line_ = false;
  touched_ = false;
}

std::string_view FreeFormReader::next_token(const char* kind) {
  for (;;) {
    if (!in_line_) {
      if (next_line_ >= text_.size()) {
        end_of_file(std::string(", where ") + kind + " was expected");
      }
      cur_ = line_start_ = next_line_;
      const std::size_t nl = text_.find('\n', cur_);
      line_end_ = nl == std::string::npos ? text_.size() : nl;
      next_line_ = nl == std::string::npos ? text_.size() : nl + 1;
      ++line_no_;
      in_line_ = true;
      touched_ = true;
      comma_ = false;
    }
    while (cur_ < line_end_ && is_blank(text_[cur_])) ++cur_;
    if (cur_ == line_end_) {
      in_line_ = false;  // a line end separates values; the read goes on below
      continue;
    }
    if (text_[cur_] == ',') {
      if (comma_) {
        value_line_ = line_no_;
        value_text_ = ",,";
        throw InputError{exit_bad_number, name_ + ", line " + std::to_string(line_no_) +
                                              ": empty value between two commas in " + group_};
      }
      comma_ = true;
      ++cur_;
      continue;
    }
    const std::size_t start = cur_;
    while (cur_ < line_end_ && !is_blank(text_[cur_]) && text_[cur_] != ',') ++cur_;
    comma_ = false;
    value_line_ = line_no_;
    value_text_.assign(text_, start, cur_ - start);
    return std::string_view(text_).substr(start, cur_ - start);
  }
}

void FreeFormReader::end_of_file(const std::string& detail) const {
  std::string message = name_ + ": end-of-file during read of " + group_ +
                        " (the file ends after line " + std::to_string(line_no_) + detail + ")";
  if (text_.find('\r') != std::string::npos && text_.find('\n') == std::string::npos) {
    // Line ends of CR alone: the whole file is one line, and the reads after the first find
    // nothing left.
    message += "\n" + name_ +
               " ends its lines with CR alone (no LF), so it reads as a single line: convert the "
               "line ends to LF, e.g. with: tr '\\r' '\\n' < " +
               name_ + " > converted.txt && mv converted.txt " + name_ +
               " (or choose the line ends \"LF\" or \"Unix\" in the editor)";
  }
  throw InputError{exit_end_of_file, message};
}

void FreeFormReader::bad_value(const char* kind) const {
  std::string message = name_ + ", line " + std::to_string(value_line_) + ": \"" +
                        printable_text(value_text_) + "\" is not " + kind + " (" + group_ + ")";
  if (value_line_ == 1 && std::string_view(text_).starts_with(byte_order_mark)) {
    // The mark is no blank, so it sticks to the first number of the file.
    message += "\n" + name_ +
               " starts with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF), which is not part of the "
               "input: save the file as UTF-8 without a byte-order mark (or as ASCII), or remove "
               "the mark with: sed -i '1s/^\\xEF\\xBB\\xBF//' " +
               name_;
  }
  throw InputError{exit_bad_number, message};
}

int32_t FreeFormReader::next_int() {
  std::string_view t = next_token("an integer");
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) bad_value("an integer");
  for (char c : digits) {
    if (!is_digit(c)) bad_value("an integer");
  }
  int64_t v = 0;
  const char* first = t[0] == '+' ? t.data() + 1 : t.data();
  auto r = std::from_chars(first, t.data() + t.size(), v);
  if (r.ec != std::errc() || v < INT32_MIN || v > INT32_MAX) {
    bad_value("an integer within -2147483648..2147483647");
  }
  return static_cast<int32_t>(v);
}

double FreeFormReader::next_real() {
  std::string_view t = next_token("a real number");
  if (!is_real_form(t)) bad_value("a real number");
  // The conversion takes neither a plus sign nor the exponent letter D; any number of digits
  // is read to the nearest double.
  if (t[0] == '+') t.remove_prefix(1);
  number_.assign(t);
  for (char& c : number_) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  const char* const first = number_.data();
  const char* const last = first + number_.size();
  double v = 0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range && r.ptr == last) {
    // a value below the smallest double reads as zero; one above the largest is an error
    v = std::strtod(number_.c_str(), nullptr);
    if (std::isinf(v)) bad_value("a real number within the range of double precision");
    return v;
  }
  if (r.ec != std::errc() || r.ptr != last) bad_value("a real number");
  return v;
}

void FreeFormReader::end_read() {
  if (!touched_) {
    // A read without values still passes over one line.
    if (next_line_ >= text_.size()) end_of_file("");
    const std::size_t start = next_line_;
    const std::size_t nl = text_.find('\n', start);
    const std::size_t end = nl == std::string::npos ? text_.size() : nl;
    next_line_ = nl == std::string::npos ? text_.size() : nl + 1;
    ++line_no_;
    const std::string_view line = std::string_view(text_).substr(start, end - start);
    if (const int numbers = leading_numbers(line); numbers > 0) {
      warning_sink_(name_ + ", line " + std::to_string(line_no_) + ": warning: " + group_ +
                    " with no entries passes over this line and its " + numbers_text(numbers) +
                    ": " + quoted_line(line) +
                    "; it usually means that the empty line after a count of 0 is missing");
    }
  } else if (in_line_) {
    const std::string_view rest = std::string_view(text_).substr(cur_, line_end_ - cur_);
    if (const int numbers = leading_numbers(rest); numbers > 0) {
      const std::string_view line =
          std::string_view(text_).substr(line_start_, line_end_ - line_start_);
      warning_sink_(name_ + ", line " + std::to_string(line_no_) +
                    ": warning: " + numbers_text(numbers) + " left unread at the end of " + group_ +
                    " in " + quoted_line(line) + "; " + unread_meaning(line));
    }
  }
  in_line_ = false;
}
