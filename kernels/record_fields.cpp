/*
 * Turns record numbers into column text and back, guided by one RecordField entry for both
 * directions. Reading takes the number from its room, checks it against the entry's range and any
 * bound given by the caller, and stores it only if both steps succeed.
 */
#include "kernels/record_fields.h"

#include <utility>

#include "common/format.h"
#include "common/text.h"

namespace kernels {

std::string field_text(const RecordField& f, double v) {
  // The label's blank counts as room: the FEFF distance has 1 + 5 columns, so 12.548 fits.
  const int w = static_cast<int>(f.at.lead + f.at.width);
  switch (f.form) {
    case 'F':
      return common::fmt_f(v, w, f.digits);
    // The cast drops any fraction, so 2.9 is written as 2.
    case 'I':
      return common::fmt_i(static_cast<long long>(v), w);
    default:
      return common::fmt_g(v, w, f.digits);
  }
}

namespace {

template <class T>
common::TokenFault field_value(std::string_view line, const RecordField& f, T& v, common::GivenBounds given) {
  T x = v;
  common::TokenFault fault = common::read_room(line, f.at, x);
  if (!fault) {
    const std::string token =
        common::trim(common::blank_out(common::column(line, f.at.room_first(), f.at.lead + f.at.width)));
    // A bound is held to as the 4-byte real reads it: "99.9" is not above 99.9.
    double checked = static_cast<double>(x);
    // As a float 99.9 is about 99.9000015, which would fail a limit of 99.9 when compared in
    // double. An end with a name takes its bound from given, the others from the table.
    for (const auto& [e, g] : {std::pair{&f.item.low, given.low}, std::pair{&f.item.high, given.high}}) {
      const double bound = e->name ? g : e->value;
      if (e->type != common::ItemEnd::none && static_cast<T>(bound) == x) checked = bound;
    }
    fault = common::check_item(f.item, checked, token.empty() ? "0" : token, {}, given);
  }
  if (!fault) v = x;
  return fault;
}

}  // namespace

common::TokenFault read_record_field(std::string_view line, const RecordField& f, float& v, common::GivenBounds given) {
  return field_value(line, f, v, given);
}
common::TokenFault read_record_field(std::string_view line, const RecordField& f, int& v, common::GivenBounds given) {
  return field_value(line, f, v, given);
}

// The array is static, so the returned span stays valid. A field added to the header must be
// entered here by hand.
std::span<const RecordField* const> record_fields() {
  using namespace fields;
  static const RecordField* const all[] = {
      &feff_n,           &feff_r,           &feff_sig2,
      &mean_error,       &edge_e0,          &edge_width,
      &fft_power,        &fft_kmin,         &fft_kmax,
      &fft_param,        &bft_rmin,         &bft_rmax,
      &results_count[0], &results_count[1], &results_count[2],
      &results_count[3], &results_index,    &results_free_value,
      &results_lower,    &results_upper,    &results_fixed_value,
      &results_partner,  &results_offset,   &results_slope,
  };
  return all;
}

}  // namespace kernels
