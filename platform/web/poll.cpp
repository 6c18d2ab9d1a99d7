// poll.cpp: in the browser every descriptor the program waits on can be written at once.
//
// The program asks whether standard output can take its statistics without waiting.
// Here standard output is the page's print function (or node's, under the unit suite),
// which never waits: the answer is always yes. Emscripten's own poll stops the program
// under node, where the raw files it writes to have no poll of their own.
#include <poll.h>

extern "C" int poll(pollfd *fds, nfds_t count, int)
{
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = static_cast<short>(fds[i].events & POLLOUT);
        ready += fds[i].revents != 0;
    }
    return ready;
}
