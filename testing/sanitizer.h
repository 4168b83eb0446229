// Whether the tests are built under the address sanitizer, whose runtime
// reserves far more address space than a program asks for: runs under an
// address-space limit say nothing about the programs there.
#ifndef TESTING_SANITIZER_H_
#define TESTING_SANITIZER_H_

#if defined(__SANITIZE_ADDRESS__)
#define DOSTEXT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOSTEXT_UNDER_ASAN 1
#endif
#endif

#ifdef DOSTEXT_UNDER_ASAN
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

#endif  // TESTING_SANITIZER_H_
