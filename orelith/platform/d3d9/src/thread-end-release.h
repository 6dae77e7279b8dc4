#ifndef ORELITH_D3D9_THREAD_END_RELEASE_H
#define ORELITH_D3D9_THREAD_END_RELEASE_H

// Something a thread keeps holding after the call that took it returns (a device's scene, from
// BeginScene to EndScene), given back if the thread ends still holding it. A host thread that
// returns or calls pthread_exit inside a scene would otherwise keep the device from every other
// thread for good, and the device's last Release could never end it.
//
// The thread's end is seen by a destructor of a pthread key of this library's, which runs on the
// ending thread before it is gone: each hold still watched there is given back, the one taken last
// first. The key is made when the library is loaded.
//
// Threads: each thread watches its own holds: watch and unwatch are called on the holding thread.

namespace TN {
namespace D3D9 {

class ThreadEndRelease {
public:
    // Watches this hold, taken on the calling thread; false when the thread's end cannot be watched
    // (no key, or no memory for the thread's slot).
    bool watch();
    // Stops watching it on the calling thread (the hold was given back); nothing when not watched.
    void unwatch();

    // Gives the hold back on the ending thread, which still holds it; it is no longer watched.
    virtual void give_back_at_thread_end() = 0;

protected:
    ~ThreadEndRelease() = default;

private:
    friend struct ThreadEndList;
    ThreadEndRelease *_next_watched = nullptr;  // the thread's holds taken before this one
};

} // namespace D3D9
} // namespace TN

#endif
