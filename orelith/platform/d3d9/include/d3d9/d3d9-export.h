#ifndef ORELITH_D3D9_EXPORT_H
#define ORELITH_D3D9_EXPORT_H

/* What liborelith-d3d9 exports: the functions marked with this macro, nothing else (the library is
   compiled with hidden visibility). Plain C, so that the C header can use it. */

#define X_D3D9_EXPORT __attribute__((visibility("default")))

#endif
