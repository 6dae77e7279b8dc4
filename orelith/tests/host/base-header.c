/* A host compiles against the public headers alone, in plain C, and links liborelith. */
#include <Orelith/TNBase.h>

int main(void)
{
    return 0;
}
