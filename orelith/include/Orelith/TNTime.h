#ifndef ORELITH_TNTIME_H
#define ORELITH_TNTIME_H

/* Media time: the seconds of a monotonic clock that never goes back and does not follow changes of
 * the wall-clock time. Its origin is unspecified; only differences between readings matter. */

#include <Orelith/TNBase.h>

TN_EXTERN_C_BEGIN

TN_EXPORT double TNCurrentMediaTime(void);

TN_EXTERN_C_END

#endif
