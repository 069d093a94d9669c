// The items of the files PLOVEN, VOSKIRA and the tools read: each item's file, line,
// kind, range and unit, in one table. A reader checks every value it has read against its
// item (check_item), and docs/ploven-inputs.md lists the same rows (item_row).
#pragma once
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "common/freefmt.h"

namespace common {

enum class ItemKind : unsigned char { whole, real, letter, logical, name, text };

// One end of an item's range: none, a value inside the range (closed) or just outside it
// (open), or, where name is set, a value the reader gives at the check ("#" in the name
// stands for it: "its # atom types"). note is said after the bound in a refusal.
struct ItemEnd {
  enum Type : unsigned char { none, closed, open };
  Type type = none;
  double value = 0.0;
  const char* name = nullptr;
  const char* note = nullptr;
};
// Low ends: from (inside) and above (outside); high ends: to (inside) and under (outside).
constexpr ItemEnd from(double v, const char* note = nullptr) { return {ItemEnd::closed, v, nullptr, note}; }
constexpr ItemEnd to(double v, const char* note = nullptr) { return {ItemEnd::closed, v, nullptr, note}; }
constexpr ItemEnd above(double v, const char* note = nullptr) { return {ItemEnd::open, v, nullptr, note}; }
constexpr ItemEnd under(double v, const char* note = nullptr) { return {ItemEnd::open, v, nullptr, note}; }
constexpr ItemEnd from_given(const char* name) { return {ItemEnd::closed, 0.0, name, nullptr}; }
constexpr ItemEnd to_given(const char* name) { return {ItemEnd::closed, 0.0, name, nullptr}; }
constexpr ItemEnd above_given(const char* name) { return {ItemEnd::open, 0.0, name, nullptr}; }

struct InputItem {
  const char* file;
  const char* line;  // the line, the lines, or the columns of a row
  const char* name;
  const char* per;  // what the item is given for, one each ("phase"), or none
  ItemKind kind;
  ItemEnd low = {}, high = {};
  const char* unit = "";
  // A letter item: the letters it may be ("dsir"), none where any letter is read.
  const char* letters = nullptr;
  // The range in words, where no bound says it (a name, a text, a rule of the reader).
  const char* range = nullptr;
  // A letter's refusal in the words its program has always used ("no such intput mode").
  const char* refusal = nullptr;
};

// The values of the bounds a reader gives at the check (NaN where the item has none).
struct GivenBounds {
  double low = NAN, high = NAN;
};

// No fault when v lies within the item's range and, for a whole item read as a real, is
// whole; else the fault that quotes token: "number of phases above 5: 6", "cell edge of
// phase 1 0 or below: 0", "not a whole number: 1.5". of qualifies the name where the item
// is one of several ("of phase 1"); given holds the bounds the reader gives.
TokenFault check_item(const InputItem& item, double v, std::string_view token, std::string_view of = {},
                      GivenBounds given = {});
// An answer typed at a terminal, read into items: item k of them (a number) against its
// entry, check_item quoting the value as typed ("number of pdfs above 10: 11").
TokenFault check_answer(const InputItem& item, std::string_view answer, const std::vector<FreeItem>& items,
                        std::size_t k = 0, std::string_view of = {}, GivenBounds given = {});
// Every item of an answer against the one entry: the first fault. Where per is given, item
// k is "of PER k+1" ("concentration of type 2 above ...").
TokenFault check_answers(const InputItem& item, std::string_view answer, const std::vector<FreeItem>& items,
                         std::string_view per = {});
// A letter item: no fault when c is one of its letters: "probe of set 1 is none of x, n
// and e: q".
TokenFault check_letter(const InputItem& item, char c, std::string_view token, std::string_view of = {});
// A one-letter answer typed at a terminal ("y", "N", "a"): no fault when the answer, its
// outer blanks dropped, is one of the item's letters; else the fault quoting the answer
// as typed: "more analysis is none of y, Y, n and N: \"yes\"". A word, an empty line and
// a letter the item does not list are refused alike, so that the question is asked again.
TokenFault check_letter_answer(const InputItem& item, std::string_view answer);
// The letter of an answer that check_letter_answer took, in lower case ("N" is 'n').
char answer_letter(std::string_view answer);
// The item's range as the docs give it: "1 to 5", "above 0 and below 180", "0 to its atom
// types", "x or a".
std::string item_range(const InputItem& item);
// The item's row of the docs' table: "| rmc.par | 2 | number of phases | whole | 1 to 5 |  |".
std::string item_row(const InputItem& item);
// Every item, in the order of the docs' table.
std::span<const InputItem* const> input_items();

}  // namespace common
