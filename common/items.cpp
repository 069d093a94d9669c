/*
 * Judges values already read against the entry that describes each one, and prints the same
 * entries as documentation, so that refusals and docs draw on one set of bounds. check_answers
 * hands one value at a time to check_answer, which fetches the number and its token and passes
 * them to check_item, where finiteness, wholeness and the two range ends are tested in that order.
 * Letters go through check_letter instead. The first fault found is returned, and an empty
 * TokenFault means accepted. Nothing is stored between calls: bounds known only at run time come
 * in with each check.
 */
#include "common/items.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "common/input_items.h"
#include "common/text.h"

namespace common {

namespace {

// A bound as a person writes it: whole numbers in full, others to six digits.
std::string number(double v) {
  char b[32];
  // Below 1e15 a whole double is exact and fits the buffer in full: 100000 gives "100000", where
  // "%.6g" would turn 1234567 into "1.23457e+06". Infinity passes the first test but fails the
  // second.
  if (v == std::trunc(v) && std::fabs(v) < 1e15)
    std::snprintf(b, sizeof b, "%.0f", v);
  else
    std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// A given bound as a refusal says it, its value where "#" stands.
std::string given_text(const char* name, double v) {
  std::string s = name;
  // Only the first "#" is replaced, so "its # atom types" with 4 becomes "its 4 atom types"; a
  // name without one is returned unchanged and its value is not shown.
  if (const std::size_t at = s.find('#'); at != std::string::npos) s.replace(at, 1, number(v));
  return s;
}

// A given bound as the docs say it, without its value: "its atom types", "100000 bins".
std::string docs_text(const char* name) {
  std::string s = name;
  const std::size_t at = s.find('#');
  if (at == std::string::npos) return s;
  // A "#" inside brackets takes the whole bracket with it: "bins (at most #)" becomes "bins". With
  // no ")" after it, npos + 1 wraps to 0 and the huge count erases to the end.
  if (const std::size_t open = s.rfind(" (", at); open != std::string::npos)
    return s.erase(open, s.find(')', at) + 1 - open);
  // One neighbouring blank goes with the mark, so that no double or trailing blank is left: "its #
  // atom types" becomes "its atom types".
  if (at + 1 < s.size() && s[at + 1] == ' ') return s.erase(at, 2);
  if (at > 0 && s[at - 1] == ' ') return s.erase(at - 1, 2);
  return s.erase(at, 1);
}

std::string end_docs(const ItemEnd& e) { return e.name ? docs_text(e.name) : number(e.value); }

double bound(const ItemEnd& e, double given) {
  if (!e.name) return e.value;
  // NaN means the caller passed no value. Let through, it would make "v < b" false for every v,
  // and a closed end would accept anything.
  if (std::isnan(given)) throw std::logic_error(std::string("no value given for the bound ") + e.name);
  return given;
}

std::string letter_list(const char* letters, const char* last) {
  std::string s;
  const std::size_t n = std::strlen(letters);
  for (std::size_t k = 0; k < n; ++k) {
    // The last separator differs from the others: "xne" with " and " gives "x, n and e". A single
    // letter gets none.
    if (k > 0) s += k + 1 == n ? last : ", ";
    s += letters[k];
  }
  return s;
}

std::string what(const InputItem& item, std::string_view of) {
  return of.empty() ? std::string(item.name) : std::string(item.name) + " " + std::string(of);
}

}  // namespace

TokenFault check_item(const InputItem& item, double v, std::string_view token, std::string_view of, GivenBounds given) {
  TokenFault f;
  f.token = std::string(token);
  // Must come before the whole test, which infinity would pass, since trunc leaves it as it is.
  if (!std::isfinite(v)) {
    f.kind = Fault::not_finite;
    return f;
  }
  if (item.kind == ItemKind::whole && v != std::trunc(v)) {
    f.kind = Fault::not_whole;
    return f;
  }
  auto refuse = [&](const ItemEnd& e, const std::string& why) {
    return out_of_range(what(item, of) + " " + why + (e.note ? e.note : ""), std::string(token));
  };
  const ItemEnd &lo = item.low, &hi = item.high;
  // bound() runs for each end it reaches, whatever v is, so a named bound without its given value
  // throws even where v would have been accepted.
  if (lo.type != ItemEnd::none) {
    const double b = bound(lo, given.low);
    const std::string said = lo.name ? given_text(lo.name, b) : number(b);
    if (lo.type == ItemEnd::closed && v < b) return refuse(lo, "below " + said);
    // An open end refuses the bound itself: above 0, a v of 0 gives "0 or below", while a closed
    // end at 0 accepts it.
    if (lo.type == ItemEnd::open && !(v > b)) return refuse(lo, lo.name ? "not above " + said : said + " or below");
  }
  if (hi.type != ItemEnd::none) {
    const double b = bound(hi, given.high);
    const std::string said = hi.name ? given_text(hi.name, b) : number(b);
    if (hi.type == ItemEnd::closed && v > b) return refuse(hi, "above " + said);
    if (hi.type == ItemEnd::open && !(v < b)) return refuse(hi, hi.name ? "not below " + said : said + " or above");
  }
  return {};
}

TokenFault check_answer(const InputItem& item, std::string_view answer, const std::vector<FreeItem>& items,
                        std::size_t k, std::string_view of, GivenBounds given) {
  // The value is read through the item's pointer, so the answer must have been parsed into items
  // first. A k past the end throws from at(), and a target that is not arithmetic throws too: both
  // are errors of the calling code, not of the person typing.
  const double v = std::visit(
      [](auto* p) -> double {
        if constexpr (std::is_arithmetic_v<std::remove_pointer_t<decltype(p)>>)
          return static_cast<double>(*p);
        else
          throw std::logic_error("an answer checked by its item is a number");
      },
      items.at(k));
  const std::string token = row_token(answer, items, k);
  // A real too small for its 4 or 8 bytes reads as 0: refused as one too large is.
  const bool real = std::holds_alternative<float*>(items[k]) || std::holds_alternative<double*>(items[k]);
  // Tested before check_item, which would see a plain 0 and accept it in a range such as 0 to 1.
  if (real && underflowed(token, v)) {
    TokenFault f;
    f.kind = Fault::underflow;
    f.token = token;
    return f;
  }
  return check_item(item, v, token, of, given);
}

TokenFault check_answers(const InputItem& item, std::string_view answer, const std::vector<FreeItem>& items,
                         std::string_view per) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string of = per.empty() ? std::string() : "of " + std::string(per) + " " + std::to_string(k + 1);
    // No given bounds are passed on, so an item with a named bound throws here; such items need
    // check_answer with their GivenBounds. An empty items list yields no fault.
    if (TokenFault f = check_answer(item, answer, items, k, of)) return f;
  }
  return {};
}

TokenFault check_letter(const InputItem& item, char c, std::string_view token, std::string_view of) {
  // strchr also finds the string's closing NUL, so '\0' is ruled out first. The match is
  // case-sensitive, and an item without letters accepts any character.
  if (!item.letters || (c != '\0' && std::strchr(item.letters, c))) return {};
  return out_of_range(
      item.refusal ? item.refusal : what(item, of) + " is none of " + letter_list(item.letters, " and "),
      std::string(token));
}

TokenFault check_letter_answer(const InputItem& item, std::string_view answer) {
  // Without this, check_letter would accept any single character, and a longer answer would reach
  // strlen with a null pointer.
  if (!item.letters) throw std::logic_error(std::string("no letters for the answer ") + item.name);
  const std::string a = trim(answer);
  // check_letter serves only as a yes or no here; its text, with any refusal of the item's own, is
  // dropped for one that quotes the answer.
  if (a.size() == 1 && !check_letter(item, a[0], a)) return {};
  return out_of_range(what(item, {}) + " is none of " + letter_list(item.letters, " and "), "\"" + a + "\"");
}

char answer_letter(std::string_view answer) {
  const std::string a = trim(answer);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast. Nothing
  // is checked here: "Yes" gives 'y', and an empty answer gives '\0'.
  return a.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(a[0])));
}

std::string item_range(const InputItem& item) {
  // Words set in the entry win over everything computed below, even where the item also has bounds
  // that check_item enforces.
  if (item.range) return item.range;
  if (item.letters) return letter_list(item.letters, " or ");
  if (item.kind == ItemKind::logical) return "T or F";
  const ItemEnd &lo = item.low, &hi = item.high;
  const bool l = lo.type != ItemEnd::none, h = hi.type != ItemEnd::none;
  const bool lc = lo.type == ItemEnd::closed, hc = hi.type == ItemEnd::closed;
  if (!l && !h) return "any";
  if (!h) return lc ? end_docs(lo) + " or more" : "above " + end_docs(lo);
  if (!l) return hc ? "at most " + end_docs(hi) : "below " + end_docs(hi);
  if (lc && hc) return end_docs(lo) + " to " + end_docs(hi);
  if (!lc && !hc) return "above " + end_docs(lo) + " and below " + end_docs(hi);
  if (lc) return "from " + end_docs(lo) + " and below " + end_docs(hi);
  // What remains is an open low end with a closed high one: above 0 and to 1 reads "above 0, at
  // most 1".
  return "above " + end_docs(lo) + ", at most " + end_docs(hi);
}

std::string item_row(const InputItem& item) {
  // Indexed by the ItemKind value, so the order must match the enum's: logical is 3 and picks
  // "logical". A new kind needs its word at the same place.
  static constexpr const char* kinds[] = {"whole", "real", "letter", "logical", "name", "text"};
  std::string name = item.name;
  if (item.per) name += std::string(", per ") + item.per;
  return std::string("| ") + item.file + " | " + item.line + " | " + name + " | " + kinds[static_cast<int>(item.kind)] +
         " | " + item_range(item) + " | " + item.unit + " |";
}

std::span<const InputItem* const> input_items() {
  using namespace items;
  // Static, because the returned span only points at this array and must outlive the call. The
  // checks do not consult the list, so an item left out is still enforced but is missing from what
  // callers list.
  static constexpr const InputItem* all[] = {
      &par_title,
      &par_phases,
      &par_types,
      &par_absorbers,
      &par_spectra,
      &par_spectrum,
      &par_sets,
      &par_probe,
      &par_mode,
      &par_coupling,
      &par_input_mode,
      &par_edge,
      &par_cells,
      &par_box_edge,
      &par_box_volume,
      &par_angle,
      &par_fraction,
      &par_fraction_sum,
      &par_ntyp,
      &par_deltar,
      &par_radius,
      &par_closest,
      &par_closest_least,
      &par_move,
      &par_constraints,
      &par_ncyc,
      &par_nout,
      &par_kpow,
      &par_e0,
      &par_s02,
      &par_sig2,
      &par_spectrum_error,
      &par_header,
      &par_x_column,
      &par_y_column,
      &par_error_column,
      &par_data_file,
      &par_wavelength,
      &par_voltage,
      &par_set_error,
      &ucc_type,
      &uc_type,
      &ucc_position,
      &ucc_occupancy,
      &ucc_fitted,
      &coo_index,
      &coo_type,
      &coo_position,
      &coo_displacement,
      &coo_flag,
      &coo_tool_type,
      &coo_teskol_type,
      &con_pair,
      &con_lower,
      &con_upper,
      &con_number,
      &con_sigma,
      &the_type,
      &the_path,
      &feff_nleg,
      &feff_deg,
      &feff_reff,
      &feff_rs_edge,
      &feff_atom,
      &feff_rows,
      &feff_k,
      &feff_lambda,
      &feff_columns,
      &fit_cycles,
      &fit_first,
      &fit_last,
      &fit_interval,
      &fit_adjust,
      &fit_ratio,
      &fit_factor,
      &fit_multiplier,
      &fit_comment,
      &fit_index,
      &fit_values,
      &fit_step,
      &fit_correlated,
      &fit_factors,
      &fit_name,
      &rie_backgrpos,
      &rie_fraction,
      &rie_fraction_sum,
      &rie_edge,
      &rie_angle,
      &rie_sites,
      &rie_type,
      &rie_occupancy,
      &aff_values,
      &vos_title,
      &vos_phases,
      &vos_types,
      &vos_absorbers,
      &vos_spectra,
      &vos_spectrum,
      &vos_ntyp,
      &vos_kpow,
      &vos_spectrum_values,
      &vos_error,
      &vos_fraction,
      &vos_fraction_sum,
      &vos_density,
      &vos_concentration,
      &vos_header,
      &vos_x_column,
      &vos_y_column,
      &vos_error_column,
      &vos_names,
      &vos_region_pair,
      &vos_region_start,
      &vos_region_end,
      &vos_region_value,
      &reb_file,
      &reb_header,
      &reb_titles,
      &reb_x_column,
      &reb_y_column,
      &reb_bins,
      &reb_xmin,
      &reb_xmax,
      &reb_width,
      &tes_texts,
      &tes_edge,
      &tes_angle,
      &tes_cells,
      &tes_types,
      &tes_bonds,
      &tes_bond_type,
      &tes_bond_short,
      &tes_bond_long,
      &tes_dcut,
      &tes_periodic,
      &tes_mode,
      &tes_region,
      &tes_display,
      &tra_file,
      &tra_input,
      &tra_transform,
      &tra_output,
      &tra_counts,
      &tra_edge,
      &tra_cells,
      &tra_angle,
      &for_type,
      &dul_samples,
      &dul_pdfs,
      &dul_pdf,
      &dul_constraints,
      &dul_window,
      &dul_more_same,
      &dul_more_other,
      &qui_types,
      &qui_concentration,
      &sub_fraction,
      &cyl_radius,
      &cyl_height,
      &cyl_shell,
      &cyl_types,
      &cyl_distance,
      &cyl_ntyp,
      &cyl_width,
      &hol_patterns,
      &hol_phases,
      &pan_radius,
      &pan_centre,
      &pan_type,
      &pan_box,
      &lor_mode,
      &lor_kpow,
  };
  return all;
}

}  // namespace common
