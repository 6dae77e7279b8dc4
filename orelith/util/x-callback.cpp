#include "x-callback.h"

#include "x-log.h"

#include <exception>

namespace X {

void report_callback_exception(const char *callback, const char *outcome) noexcept
{
    // The exception being handled names itself when it is a standard one.
    const char *what = nullptr;
    try {
        throw;
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
    }
    if (what)
        x_warn("Tarnel: %s threw an exception (\"%s\"); %s\n", callback, what, outcome);
    else
        x_warn("Tarnel: %s threw an exception; %s\n", callback, outcome);
}

} // namespace X
