// The number forms tried at every field of the records' table (kernels/record_fields.h):
// a D exponent, a number that fills its room or touches its label, a blank room, the
// tokens that are no number, a blank and a comma inside, a number that runs on out of its
// room, over its label or into what follows, digits right past a room that ends in a
// blank; and the ends of each field's range with the values just beyond them. Each with
// the value it reads or why it is refused.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "kernels/record_fields.h"

namespace testing_support {

struct RecordForm {
  std::string text;
  // 0: right-justified in the room; 1: from the room's first column; -1: one before; 2:
  // its last character one column past the room
  int at;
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
      f.at.may_be_blank ? RecordForm{"", 0, 0.0f, ""} : RecordForm{"", 0, 0, "a blank field in columns " + room},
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
      // A typo that moves a digit past the blank that ends the room: "deg= 2. 5reff=".
      f.form == 'I' ? RecordForm{"2 5", 2, 0, "runs past columns " + room + ": 2 5"}
                    : RecordForm{"2. 5", 2, 0, "runs past columns " + room + ": 2. 5"},
  };
  if (!narrow) v.push_back({"1e-400", 0, 0, "underflows to 0: 1e-400"});
  return v;
}

// The ends of the field's range, each with the value one step beyond it (0.1; 1 for a
// whole number): a closed end is taken and the value beyond refused, an open end refused
// and the value one step inside taken. other: the bound another field of the record gives
// ("kmax above kmin").
inline std::vector<RecordForm> range_forms(const kernels::RecordField& f, double other = 0.0) {
  // The values beyond take four digits, so that they fit the narrow rooms.
  auto text = [](double v, int digits = 6) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return std::string(b);
  };
  const double step = f.form == 'I' ? 1.0 : 0.1;
  std::vector<RecordForm> v;
  for (const auto& end : {std::pair{f.item.low, true}, std::pair{f.item.high, false}}) {
    const common::ItemEnd& e = end.first;
    const bool low = end.second;
    if (e.type == common::ItemEnd::none) continue;
    const double bound = e.name ? other : e.value, out = low ? bound - step : bound + step;
    // In the words of the items' check: "kmin below 0", "E0 0 or below", "kmax not above
    // kmin (2.5)".
    auto why = [&](const std::string& token) {
      std::string name = f.item.name;
      if (e.name) {
        std::string given = e.name;
        given.replace(given.find('#'), 1, text(bound));
        return name + (low ? " not above " : " not below ") + given + ": " + token;
      }
      if (e.type == common::ItemEnd::closed) return name + (low ? " below " : " above ") + text(bound) + ": " + token;
      return name + " " + text(bound) + (low ? " or below: " : " or above: ") + token;
    };
    if (e.type == common::ItemEnd::closed) {
      v.push_back({text(bound), 0, static_cast<float>(bound), ""});
      v.push_back({text(out, 4), 0, 0, why(text(out, 4))});
    } else {
      const double in = low ? bound + step : bound - step;
      v.push_back({text(bound), 0, 0, why(text(bound))});
      v.push_back({text(in), 0, static_cast<float>(in), ""});
    }
  }
  return v;
}

// The line with the field's room blanked and the form written in it.
inline std::string with_form(std::string line, const kernels::RecordField& f, const RecordForm& form) {
  const std::size_t first = f.at.room_first(), w = f.at.lead + f.at.width;
  if (line.size() < first - 1 + w + 1) line.resize(first - 1 + w + 1, ' ');
  line.replace(first - 1, w, std::string(w, ' '));
  const std::size_t at = form.at == 0   ? first - 1 + w - form.text.size()
                         : form.at == 2 ? first - 1 + w + 1 - form.text.size()
                                        : first - 1 - (form.at < 0 ? 1 : 0);
  line.replace(at, form.text.size(), form.text);
  return line;
}

// Whether a refusal says what the form's is.
inline bool says(const std::string& said, const RecordForm& form) {
  return form.at < 0 ? said.ends_with(form.why) : said == form.why;
}

}  // namespace testing_support
