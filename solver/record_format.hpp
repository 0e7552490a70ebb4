// The fixed-width formatter: Fortran-style layouts and free-form records, built into strings.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// One value of a record: an integer, a double, a single-precision real or a text.
struct Item {
  enum class Kind : uint8_t { integer, real, single, text };
  Kind kind;
  int64_t i = 0;
  double d = 0.0;
  std::string_view s{};

  Item(int v) noexcept : kind(Kind::integer), i(v) {}
  Item(long v) noexcept : kind(Kind::integer), i(v) {}
  Item(long long v) noexcept : kind(Kind::integer), i(v) {}
  Item(double v) noexcept : kind(Kind::real), d(v) {}
  Item(float v) noexcept : kind(Kind::single), d(v) {}
  Item(const char* v) noexcept : kind(Kind::text), s(v) {}
  Item(std::string_view v) noexcept : kind(Kind::text), s(v) {}
};

// A fixed-width layout such as "(I7,6E13.5)", parsed once and reused for every record.
class Layout {
 public:
  explicit Layout(std::string_view format);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Appends the records that the values produce under this layout to out, each ended by
  // CR LF (a list that outlasts the layout starts it again on a new record).
  void format(std::span<const Item> values, std::string& out) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;  // the parsed edit descriptors
};

// Appends one free-form record (12-column integers, 24-column doubles, 15-column singles,
// texts preceded by a blank when first or after a number) ended by CR LF.
void format_free(std::span<const Item> values, std::string& out);
