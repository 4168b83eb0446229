// A key of the Unix command line's -k: the part of a line that is compared,
// from a field and character to another, with options of its own.
//
// A key is written POS1[,POS2], each POS as F[.C][OPTS]: field F from 1,
// character C of it from 1 (for POS2, 0 or none is the end of field F), OPTS
// letters among b (leading blanks of the field left out before counting),
// i, n and r (quotes left out, numbers by value, reversed). No POS2 is the
// end of the line. Without a separator a field is a run of blanks (space,
// tab; with lines that end at NUL, newline too) and the non-blanks after it; with one, fields are what the separator
// divides, the separator in none of them. A character place may run past
// its field, never past the line. Characters are counted as the text's
// encoding has them (a UTF-8 character is one, whatever its bytes).
#ifndef SORTER_ORDER_KEY_DEFINITION_H_
#define SORTER_ORDER_KEY_DEFINITION_H_

#include <cstddef>
#include <string>
#include <string_view>

struct SortKey {
  size_t start_field = 1;     // F of POS1, from 1
  size_t start_char = 1;      // C of POS1, from 1
  bool start_blanks = false;  // b on POS1
  size_t end_field = 0;       // F of POS2; 0: the key runs to the end of the line
  size_t end_char = 0;        // C of POS2; 0: to the end of field end_field
  bool end_blanks = false;    // b on POS2
  // The key's comparison: the global -i, -n and -r when the key has none
  // of i, n and r of its own (b alone keeps them), else its own.
  bool own_options = false;   // any of i, n, r was given on the key
  bool ignore_quotes = false;
  bool numbers = false;
  bool reverse = false;
};

// Reads the key `keydef` (the value of -k) into `key`. False when it is no
// key, with `why` saying what is wrong as the message's first words
// ("field number is zero", "stray character in field spec", ...).
bool ParseSortKey(std::string_view keydef, SortKey* key, std::string* why);

// The part of `line` that `key` picks out: a view into `line`, empty when
// the key's end comes before its start. Fields are divided by `separator`
// (the bytes of one character), or begin at blanks when it is empty; with
// `utf8` a character is a UTF-8 character (a lead byte and the
// continuation bytes after it), else a byte. With `newline_blank` (lines
// that end at NUL) a newline is a blank too. The leading blanks that b
// leaves out are passed over from the field's start on, also where a blank
// separator ends the field. The line must be valid text of its encoding.
std::string_view KeyText(std::string_view line, const SortKey& key, std::string_view separator,
                         bool utf8, bool newline_blank = false);

#endif  // SORTER_ORDER_KEY_DEFINITION_H_
