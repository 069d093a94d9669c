/*
 * Joins the name constants into patterns, fixed names first, then stems with a digit mark, then
 * the snapshot and reflection list forms, and passes them to common::output_patterns.
 */
#include "rmc/input/outputs.h"

#include <string>
#include <vector>

namespace rmc {

common::OutputNames ploven_outputs() {
  namespace o = outputs;
  const std::string digit = "#", snapshot = std::string(o::snapshot_mark) + "*";
  std::vector<std::string> p;
  for (const char* fixed : {o::run_log, o::progress, o::snapshot_progress, o::pdf, o::pdf_ini, o::deb_cycles,
                            o::axs_cycles, o::rie_cycles, o::deb_fit, o::axs_fit, o::rie_fit, o::rie_res})
    p.emplace_back(fixed);
  for (const char* stem :
       {o::coo, o::coo_ini, o::coo_min, o::spe, o::spe_ini, o::sca, o::sca_ini, o::rie, o::rie_ini, o::ucc_fit})
    p.push_back(stem + digit);
  // The periodic outputs of input mode p.
  p.push_back(o::pdf + snapshot);
  // The mark follows the digit, giving rmc.coo.#.p* and rmc.spe.#.p*, while the pdf table has no
  // digit: rmc.pdf.p*.
  for (const char* stem : {o::coo, o::spe}) p.push_back(stem + digit + snapshot);
  p.push_back(o::latdis + digit + "." + digit);
  return common::output_patterns(std::move(p));
}

}  // namespace rmc
