#ifndef ORELITH_X_CALLBACK_H
#define ORELITH_X_CALLBACK_H

#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

// The library's calls into the host: layout and display callbacks, drawing callbacks, observers,
// release callbacks, converters. Each goes through X::call_host, which stops an exception at the
// library's edge. An exception that left a callback would unwind through the library's frames
// with work half done (references held for the walk, a store marked as drawing, an observer marked
// as in use, a destructor running), and a C host could not catch it anyway. Instead the exception
// is caught where the callback was called, reported with one line through x_warn, and the library
// goes on as if the callback had returned `instead`. On the normal path the guard costs nothing:
// the handler lives in the unwinding tables.
//
// Forced unwinding (pthread_exit, a cancellation acting inside the callback) is not an error to
// report: it passes on, as it must.

namespace X {

// The line for an exception that left a callback: "Tarnel: <callback> threw an exception
// ("<what>"); <outcome>". Call it from inside the handler.
void report_callback_exception(const char *callback, const char *outcome) noexcept;

// Calls call() and returns its result, or `instead` when an exception leaves it.
template <class Call>
auto call_host(const char *callback, const char *outcome, decltype(std::declval<Call &>()()) instead, Call &&call)
    -> decltype(call())
{
    try {
        return call();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind &) {
        throw;
#endif
    } catch (...) {
        report_callback_exception(callback, outcome);
        return instead;
    }
}

// The same for a callback without a result.
template <class Call> void call_host(const char *callback, const char *outcome, Call &&call)
{
    try {
        call();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind &) {
        throw;
#endif
    } catch (...) {
        report_callback_exception(callback, outcome);
    }
}

} // namespace X

#endif
