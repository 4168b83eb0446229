// Code page 437, the character set of the programs' text and names, as
// Unicode: for hosts whose names are Unicode and for tests that lay out
// such names.
#ifndef TEXTIO_CODE_PAGE_437_H_
#define TEXTIO_CODE_PAGE_437_H_

#include <string>
#include <string_view>

// The Unicode code point of byte `b`; bytes below 128 are ASCII.
char16_t CodePage437ToUnicode(unsigned char b);

// The byte of code point `c`; false when code page 437 lacks it.
bool UnicodeToCodePage437(char16_t c, unsigned char* b);

// `bytes` of code page 437 in UTF-16.
std::u16string CodePage437ToUtf16(std::string_view bytes);

// `bytes` of code page 437 in UTF-8.
std::string CodePage437ToUtf8(std::string_view bytes);

// UTF-16 `text` in code page 437; a character it lacks becomes "?".
std::string Utf16ToCodePage437(std::u16string_view text);

#endif  // TEXTIO_CODE_PAGE_437_H_
