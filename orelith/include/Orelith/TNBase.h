#ifndef ORELITH_TNBASE_H
#define ORELITH_TNBASE_H

/* Export and linkage macros shared by every public Orelith header. */

#ifdef __cplusplus
#define TN_EXTERN_C_BEGIN extern "C" {
#define TN_EXTERN_C_END }
#else
#define TN_EXTERN_C_BEGIN
#define TN_EXTERN_C_END
#endif

#define TN_EXPORT __attribute__((visibility("default")))
#define TN_EXTERN TN_EXPORT extern

#endif
