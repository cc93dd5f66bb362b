/* MEFA_SANITIZED in a build with AddressSanitizer, which reserves
   terabytes of address space and brings an allocator of its own. */
#ifndef MEFA_SVG_SANITIZED_H
#define MEFA_SVG_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__)
#define MEFA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEFA_SANITIZED 1
#endif
#endif

#endif
