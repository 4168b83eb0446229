// A key of the Unix command line's -k: the part of a line that is compared,
// from a field and character to another, with options of its own.
//
// A key is written POS1[,POS2], each POS as F[.C][OPTS]: field F from 1,
// character C of it from 1 (for POS2, 0 or none is the end of field F), OPTS
// letters among b (leading blanks of the field left out before counting),
// i, n and r (quotes left out, numbers by value, reversed), d (only
// blanks, letters and digits count), f (accepted: case never counts), and
// one of g, h, M, V, R (the key read as a number, a number with a unit, a
// month, a version; R: keys in random order). No POS2 is the
// end of the line. Without a separator a field is a run of blanks (space,
// tab; with lines that end at NUL, newline too) and the non-blanks after it; with one, fields are what the separator
// divides, the separator in none of them. A character place may run past
// its field, never past the line. Characters are counted as the text's
// encoding has them (a UTF-8 character is one, whatever its bytes).
#ifndef SORTER_ORDER_KEY_DEFINITION_H_
#define SORTER_ORDER_KEY_DEFINITION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How a key's text is compared: as text (the order's characters, digit
// runs by value with `numbers`), or by one of the forms of numeric_forms.h,
// or by a keyed hash of its text as the order sees it (equal keys
// together, the groups in random order).
enum class KeyKind : unsigned char {
  kText,
  kGeneralNumber,  // g
  kHumanNumber,    // h
  kMonth,          // M
  kVersion,        // V
  kRandom,         // R
};

struct KeyDefinition {
  size_t start_field = 1;     // F of POS1, from 1
  size_t start_char = 1;      // C of POS1, from 1
  bool start_blanks = false;  // b on POS1
  size_t end_field = 0;       // F of POS2; 0: the key runs to the end of the line
  size_t end_char = 0;        // C of POS2; 0: to the end of field end_field
  bool end_blanks = false;    // b on POS2
  // The key's comparison: the global -i, -n, -r, -d and the kind when the
  // key has no option letter of its own but b, else its own.
  bool own_options = false;   // any of d f g h i M n R r V was given on the key
  bool ignore_quotes = false;
  bool numbers = false;
  bool reverse = false;
  bool dictionary = false;    // d
  bool ignore_case = false;   // f: changes nothing
  KeyKind kind = KeyKind::kText;
  // A bit, 1 << kind, for each kind given (to refuse two of them).
  unsigned kinds_given = 0;
};

// Sets `key`'s kind to `kind`, noting it among the kinds given.
void GiveKind(KeyDefinition* key, KeyKind kind);

// The option letters of `key` among d f g h i M n R V, in that order ("dn"),
// as a refusal names them.
std::string KeyOptionLetters(const KeyDefinition& key);

// True when the options of `key` go together: of g, h, M, R and V at most
// one, n with none of them nor d, and g, h, M not with d or i.
bool KeyOptionsAgree(const KeyDefinition& key);

// Reads the key `keydef` (the value of -k) into `key`. False when it is no
// key, with `why` saying what is wrong as the message's first words
// ("field number is zero", "stray character in the field", ...). Options
// that do not go together (KeyOptionsAgree) are read; the caller refuses
// them.
bool ParseKeyDefinition(std::string_view keydef, KeyDefinition* key, std::string* why);

// The part of `line` that `key` picks out: a view into `line`, empty (at
// the key's start) when the key's end comes before its start. Fields are divided by `separator`
// (the bytes of one character), or begin at blanks when it is empty; with
// `utf8` a character is a UTF-8 character (a lead byte and the
// continuation bytes after it), else a byte. With `newline_blank` (lines
// that end at NUL) a newline is a blank too. The leading blanks that b
// leaves out are passed over from the field's start on, also where a blank
// separator ends the field. The line must be valid text of its encoding.
std::string_view KeyText(std::string_view line, const KeyDefinition& key, std::string_view separator,
                         bool utf8, bool newline_blank = false);

#endif  // SORTER_ORDER_KEY_DEFINITION_H_
