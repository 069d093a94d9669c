// Arrays of up to four dimensions, sized once from a run's capacities. Column-major and
// 0-based: the first index runs fastest, so the column of a larger array (all i for
// fixed j, k, l) is contiguous and can be handed on as a pointer or a span.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace common {

template <class T>
class Array {
 public:
  Array() = default;
  // Extents of each dimension; unused trailing ones are 1. Throws on sizes that do not fit.
  explicit Array(std::size_t n0, std::size_t n1 = 1, std::size_t n2 = 1, std::size_t n3 = 1, T init = T{}) {
    resize(n0, n1, n2, n3, init);
  }
  void resize(std::size_t n0, std::size_t n1 = 1, std::size_t n2 = 1, std::size_t n3 = 1, T init = T{}) {
    std::size_t total = 1;
    for (std::size_t n : {n0, n1, n2, n3}) {
      if (n != 0 && total > max_elements() / n) throw std::length_error("array too large");
      total *= n;
    }
    ext_ = {n0, n1, n2, n3};
    data_.assign(total, init);
  }
  void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

  T& operator()(std::size_t i, std::size_t j = 0, std::size_t k = 0, std::size_t l = 0) {
    return data_[offset(i, j, k, l)];
  }
  const T& operator()(std::size_t i, std::size_t j = 0, std::size_t k = 0, std::size_t l = 0) const {
    return data_[offset(i, j, k, l)];
  }
  // The column (all first indices) at j, k, l; a column of no rows is one too.
  T* column(std::size_t j = 0, std::size_t k = 0, std::size_t l = 0) { return data_.data() + column_offset(j, k, l); }
  const T* column(std::size_t j = 0, std::size_t k = 0, std::size_t l = 0) const {
    return data_.data() + column_offset(j, k, l);
  }
  // The plane (all first and second indices) at k, l: one set's table of a 3-d array.
  T* plane(std::size_t k, std::size_t l = 0) { return data_.data() + plane_offset(k, l); }
  const T* plane(std::size_t k, std::size_t l = 0) const { return data_.data() + plane_offset(k, l); }
  std::span<T> column_span(std::size_t j = 0, std::size_t k = 0, std::size_t l = 0) {
    return {column(j, k, l), ext_[0]};
  }

  std::size_t extent(int d) const { return ext_[static_cast<std::size_t>(d)]; }
  std::size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  static constexpr std::size_t max_elements() { return std::size_t{1} << 34; }
  std::size_t offset(std::size_t i, std::size_t j, std::size_t k, std::size_t l) const {
#ifndef NDEBUG
    if (i >= ext_[0] || j >= ext_[1] || k >= ext_[2] || l >= ext_[3]) throw std::out_of_range("array index");
#endif
    return i + ext_[0] * (j + ext_[1] * (k + ext_[2] * l));
  }
  std::size_t plane_offset(std::size_t k, std::size_t l) const {
#ifndef NDEBUG
    if (k >= ext_[2] || l >= ext_[3]) throw std::out_of_range("array index");
#endif
    return ext_[0] * ext_[1] * (k + ext_[2] * l);
  }
  std::size_t column_offset(std::size_t j, std::size_t k, std::size_t l) const {
#ifndef NDEBUG
    if (j >= ext_[1] || k >= ext_[2] || l >= ext_[3]) throw std::out_of_range("array index");
#endif
    return ext_[0] * (j + ext_[1] * (k + ext_[2] * l));
  }
  std::array<std::size_t, 4> ext_{0, 1, 1, 1};
  std::vector<T> data_;
};

}  // namespace common
