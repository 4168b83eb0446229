// The case fold by which an existing file entry matches a name, the same on
// every host: the letters a to z match A to Z, every other byte only itself.
#ifndef TEXTIO_HOST_NAME_CASE_H_
#define TEXTIO_HOST_NAME_CASE_H_

#include <string_view>

// "a" to "z" become "A" to "Z"; every other byte is returned unchanged.
inline unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when `a` and `b` differ at most in the case of the letters a to z.
inline bool SameApartFromCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(static_cast<unsigned char>(a[i])) !=
        UpperAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

#endif  // TEXTIO_HOST_NAME_CASE_H_
