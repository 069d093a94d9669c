// Fixed-length, blank-padded texts as the data files and dialogues use them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Cut or blank-pad to exactly n characters.
std::string pad(std::string_view s, std::size_t n);
// Right-justify in n characters (cut to the first n when longer): the Aw output rule.
std::string rjust(std::string_view s, std::size_t n);
// Trailing blanks removed.
std::string rtrim(std::string_view s);
// Leading and trailing blanks removed.
std::string trim(std::string_view s);
// Whole-field comparison with trailing blanks ignored; leading blanks and case count.
bool same_field(std::string_view a, std::string_view b);
// Everything before the first blank, at most max characters.
std::string cut_at_blank(std::string_view s, std::size_t max = std::string::npos);
// 1-based position of the last non-blank character, 0 when all blank.
int namlen(std::string_view s);
// Characters first..first+width-1 (1-based) of a line taken as padded with blanks.
std::string column(std::string_view line, std::size_t first, std::size_t width);
// Replace (or extend with blanks up to) columns first..first+text.size()-1 of a fixed-length field.
void put_columns(std::string& field, std::size_t first, std::string_view text);
// Whether a text holds a control character (a byte below 32, or 127): a file name read
// from a file that holds one names no file the user meant (a NUL would end it early).
bool has_control_character(std::string_view s);
// The lines of a text without their ends: a line feed, a carriage return and line feed,
// or a carriage return alone each end a line (files from old Macintosh programs end their
// lines with a carriage return). A last line without its end is a line too.
std::vector<std::string_view> text_lines(std::string_view text);
// The text with every line end as a line feed.
void to_line_feeds(std::string& text);
// Whether a file of fixed-column rows ends inside a row: its last line has no line end
// and stops before column width, the sign of a file cut while it was written.
bool last_row_cut(std::string_view text, std::size_t width);

}  // namespace common
