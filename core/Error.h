#ifndef QUENVAR_CORE_ERROR_H
#define QUENVAR_CORE_ERROR_H

#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/String.h"

namespace Morvek {

// The two message layouts of the framework's error convention. Both texts are
// built here and nowhere else.
//   subject layout: "in <subject> <location>\nwith subject    :  <message>"
//   context layout: "<message>\nwhile executing : <subject> <location>"
template <class S>
String SubjectLayout(const String& location, const S& subject, const String& message)
{
    String text;
    text << "in " << subject << " " << location << "\nwith subject    :  " << message;
    return text;
}

template <class S>
String ContextLayout(const String& message, const S& subject, const String& location)
{
    String text;
    text << message << "\nwhile executing : " << subject << " " << location;
    return text;
}

// A new error of kind E whose message names the subject and the location in
// front of the given error's message. The caller throws it.
template <class E, class S>
E ErrorWithSubject(const String& location, const E& error, const S& subject)
{
    return E(SubjectLayout(location, subject, String(error.what())));
}

// A new error of kind E with the caught error's message followed by a line
// naming the operation that was running. The caller throws it.
template <class E, class S>
E RethrowWithContext(const String& location, const E& caught, const S& subject)
{
    return E(ContextLayout(String(caught.what()), subject, location));
}

// Runs body() as a guarded framework operation: a standard error of one of
// the nine standard kinds leaves as the same kind with a context line added;
// any other std::exception, or anything else, leaves as a runtime error in
// the subject layout.
template <class S, class F>
auto Guarded(const String& location, const S& subject, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::overflow_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::underflow_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::range_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::out_of_range& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::length_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::invalid_argument& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::domain_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::logic_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::runtime_error& e) {
        throw RethrowWithContext(location, e, subject);
    } catch (const std::exception& e) {
        throw ErrorWithSubject(location, std::runtime_error(e.what()), subject);
    } catch (...) {
        throw ErrorWithSubject(location, std::runtime_error("Unknown error"), subject);
    }
}

// What the run was building when an allocation failed, for the report of the
// failure: "the system matrix of 41537 equations". The first note since the
// last clear holds, so the innermost step that notes names the failure. The
// text is kept in a fixed buffer: noting allocates nothing.
inline char* OutOfMemoryNoteBuffer()
{
    static char text[160] = "";
    return text;
}

inline void NoteOutOfMemory(const char* building, std::size_t count, const char* units)
{
    char* text = OutOfMemoryNoteBuffer();
    if (text[0] == '\0') std::snprintf(text, 160, "%s of %zu %s", building, count, units);
}

// The note, or "" when there is none.
inline const char* OutOfMemoryNote() { return OutOfMemoryNoteBuffer(); }

inline void ClearOutOfMemoryNote() { OutOfMemoryNoteBuffer()[0] = '\0'; }

// Runs body(); an allocation failure inside it is noted as one while
// building what the arguments name, and goes on as the same std::bad_alloc.
template <class F>
auto NotingOutOfMemory(const char* building, std::size_t count, const char* units, F&& body)
    -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory(building, count, units);
        throw;
    }
}

}  // namespace Morvek

#endif
