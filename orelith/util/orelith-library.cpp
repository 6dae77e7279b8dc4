// The library's own identity: present so that liborelith.so always has at least one object.
#include <Orelith/TNBase.h>
