// What the build was made with, as code that depends on it needs to know:
// the address and thread sanitizers, and whether functions may be built
// twice, for processors with AVX2 and for the rest, the copy being chosen as
// the program is loaded.
#pragma once

// gcc announces the sanitizers with macros, clang only through
// __has_feature; fuzzing builds are clang's.
#if defined(__SANITIZE_ADDRESS__)
#define FV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define FV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FV_THREAD_SANITIZER 1
#endif
#endif

// ThreadSanitizer instruments the resolver that picks the copy, and the
// loader runs resolvers before the sanitizer has started (the program dies
// before main): its builds keep the one plain copy.
#if defined(FV_THREAD_SANITIZER)
#define FV_AVX2_CLONES
#else
#define FV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
