// The number forms tried at every field of the records' table (kernels/record_fields.h):
// a D exponent, a number that fills its room or touches its label, a blank room, the
// tokens that are no number, a blank and a comma inside, a number that runs on out of its
// room, over its label or into what follows; each with the value it reads or why it is
// refused.
#pragma once
#include <string>
#include <vector>

#include "kernels/record_fields.h"

namespace testing_support {

struct RecordForm {
  std::string text;
  int at;  // 0: right-justified in the room; 1: from the room's first column; -1: one before
  float value;
  std::string why;  // the refusal; over the label (-1) only the token's end is known
};

inline std::vector<RecordForm> record_forms(const kernels::RecordField& f) {
  const std::size_t w = f.at.lead + f.at.width;
  const std::string filled = "2.5" + std::string(w - 3, '0'), longer = filled + "0";
  const std::string room = std::to_string(f.at.room_first()) + "-" + std::to_string(f.at.room_last());
  // The narrow rooms (4 columns) take the short forms.
  const bool narrow = w < 8;
  std::vector<RecordForm> v = {
      narrow ? RecordForm{"2D+0", 0, 2.0f, ""} : RecordForm{"0.25D+01", 0, 2.5f, ""},
      {"2.5", 1, 2.5f, ""},
      {filled, 1, 2.5f, ""},
      {"", 0, 0.0f, ""},
      {"2.5x", 0, 0, "not a number: 2.5x"},
      {"nan", 0, 0, "not a finite number: nan"},
      {"inf", 0, 0, "not a finite number: inf"},
      narrow ? RecordForm{"1e99", 0, 0, "not a finite number: 1e99"}
             : RecordForm{"1e999", 0, 0, "not a finite number: 1e999"},
      {"2 5", 0, 0, "a blank inside a number: 2 5"},
      {"2,5", 0, 0, "decimal comma: 2,5"},
      {longer, 1, 0, "runs past columns " + room + ": " + longer},
      // Over the label the token is what stands there: "22.5000000000" after "sig2".
      {longer, -1, 0, longer},
  };
  if (!narrow) v.push_back({"1e-400", 0, 0, "underflows to 0: 1e-400"});
  return v;
}

// The line with the field's room blanked and the form written in it.
inline std::string with_form(std::string line, const kernels::RecordField& f, const RecordForm& form) {
  const std::size_t first = f.at.room_first(), w = f.at.lead + f.at.width;
  if (line.size() < first - 1 + w + 1) line.resize(first - 1 + w + 1, ' ');
  line.replace(first - 1, w, std::string(w, ' '));
  const std::size_t at = form.at == 0 ? first - 1 + w - form.text.size() : first - 1 - (form.at < 0 ? 1 : 0);
  line.replace(at, form.text.size(), form.text);
  return line;
}

// Whether a refusal says what the form's is.
inline bool says(const std::string& said, const RecordForm& form) {
  return form.at < 0 ? said.ends_with(form.why) : said == form.why;
}

}  // namespace testing_support
