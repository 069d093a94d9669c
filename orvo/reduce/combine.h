// The steps that averaging, bin averaging and the difference share: reading a set with
// its confirmation, the energy shift of a further set and the closing save question.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Reads a data file into `set` (readat) and asks `question`; "n" reads again. After
// each read the errors are squared and `after_read` runs. A set that could not be read,
// has fewer than `min_rows` rows, or whose energies do not ascend is not accepted: it is
// read again. Taken when accepted; left at the question or the reader's ("<routine>:
// exit" shown).
[[nodiscard]] Outcome read_set(Context& ctx, DataSet& set, const char* routine, const char* question, int min_rows,
                               const std::function<void(const DataSet&)>& after_read = {});

// The optional shift E(cal) = E(old) + Ec of rows 0..npts-1 of `set`, asked with
// `question`. Taken (shifted or not), or left.
[[nodiscard]] Outcome shift_energies(Context& ctx, DataSet& set, const char* routine, const char* question);

// "save data [y] ?": anything but "n" writes the columns and history of `ds` with the
// given labels, title and type under the stored name of `ds`, which becomes the name the
// file was written under. Left at the question or the writer's; taken when saved,
// declined, or when the file could not be written (said on the screen): the result
// stays, under the name it had.
[[nodiscard]] Outcome save_result(Context& ctx, DataSet& ds, const char* routine,
                                  const std::array<std::string, 5>& labels, const std::string& title, const char* type);

}  // namespace orvo
