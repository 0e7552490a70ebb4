// Fixed-capacity tables indexed from 1 in every dimension, as the solver's state is laid out.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

// A table of N1 x N2 x ... entries of T, indexed t(i, j, ...) with 1 <= i <= N1, ...
// The last index runs fastest in memory. Zero-initialised when value-initialised or static.
template <class T, int... Dims>
class Table {
  static_assert(sizeof...(Dims) >= 1 && sizeof...(Dims) <= 3);
  static constexpr int dims_[] = {Dims...};

 public:
  static constexpr std::size_t total = (std::size_t{1} * ... * static_cast<std::size_t>(Dims));
  using value_type = T;

  template <class... I>
  T& operator()(I... index) {
    return data_[offset(static_cast<int>(index)...)];
  }
  template <class... I>
  const T& operator()(I... index) const {
    return data_[offset(static_cast<int>(index)...)];
  }

  // Extent of dimension d (0-based dimension number).
  static constexpr int extent(int d) { return dims_[d]; }

  // Raw storage: entry (1, 1, ...) is data()[0].
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

  void fill(const T& value) { data_.fill(value); }

 private:
  static std::size_t offset(int i) {
    static_assert(sizeof...(Dims) == 1, "wrong number of indices");
    assert(i >= 1 && i <= dims_[0]);
    return static_cast<std::size_t>(i - 1);
  }
  static std::size_t offset(int i, int j) {
    static_assert(sizeof...(Dims) == 2, "wrong number of indices");
    assert(i >= 1 && i <= dims_[0] && j >= 1 && j <= dims_[1]);
    return static_cast<std::size_t>(i - 1) * dims_[1] + static_cast<std::size_t>(j - 1);
  }
  static std::size_t offset(int i, int j, int k) {
    static_assert(sizeof...(Dims) == 3, "wrong number of indices");
    assert(i >= 1 && i <= dims_[0] && j >= 1 && j <= dims_[1] && k >= 1 && k <= dims_[2]);
    return (static_cast<std::size_t>(i - 1) * dims_[1] + static_cast<std::size_t>(j - 1)) *
               dims_[2] +
           static_cast<std::size_t>(k - 1);
  }

  std::array<T, total> data_{};
};

// A view of entries 1..size of a one-dimensional table, for the tight loops over the store and
// the solve's vectors: indexed from 1 as the table is, with the same bounds check.
template <class T>
struct OneBased {
  T* base;  // entry 1
  int32_t size;

  T& operator[](int32_t i) const {
    assert(i >= 1 && i <= size);
    return base[i - 1];
  }
};

template <class T, int N>
OneBased<T> one_based(Table<T, N>& table) {
  return {table.data(), N};
}
template <class T, int N>
OneBased<const T> one_based(const Table<T, N>& table) {
  return {table.data(), N};
}
