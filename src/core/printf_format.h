#pragma once
// Checks a printf-style function's arguments against its format. MinGW
// builds use its own C99 printf (%zu and all), which GCC knows as
// gnu_printf there: its plain "printf" means the older msvcrt one.
#if defined(__MINGW32__)
#define TORVIX_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define TORVIX_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif
