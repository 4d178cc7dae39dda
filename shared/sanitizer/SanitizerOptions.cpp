// Sanitizer settings of the sanitizer build (cmake -DASAN=ON), linked into every program and test
// program of the project, so that the programs the tests start get them too. The environment
// variables ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.

extern "C" {

// Undefined behaviour ends the program like a memory error, so a test cannot pass over it.
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 (libasan8) records the thread-local
// block of every library loaded at run time (the Firebird engine and its plugins have such
// blocks) so that the leak checker scans it. It takes a block that starts 16 bytes into a memory
// page for a glibc 2.19 block and reads the 16 bytes before it as that block's size and start.
// Since glibc 2.25 no such header exists: those bytes are the allocator's own chunk header, and
// a small block lands there by chance (about one in a hundred), so the leak checker's tracer
// scans a made-up range such as 0x100000016-0x900001118 and dies on signal 11 ("Tracer caught
// signal 11") in programs that leak nothing. Every other block gets no size at all on glibc 2.36,
// so leaving the interception off loses no scanning; the blocks themselves come from the dynamic
// linker, and the leak checker counts its allocations as reachable either way.
const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "intercept_tls_get_addr=0";
}

// Memory that libraries outside this project keep for the whole process and free only in a
// shutdown call that nobody makes. Each entry names the library, never code of ours.
const char* __lsan_default_suppressions() {
    return
        // Firebird's client library opens its character-set converters (iconv) once and keeps them
        // in process-wide objects. It has no symbols, so only the library can be named; the
        // attachments, statements and buffers it makes for us come from Firebird's own memory
        // pools, which the leak checker does not see either way.
        "leak:libfbclient.so\n"
        // The big-number library of Firebird's SRP authentication keeps numbers it made at login.
        "leak:libtommath.so\n"
        // Qt's font database initialises fontconfig, whose configuration and caches live until
        // FcFini, which Qt does not call.
        "leak:libfontconfig.so\n";
}
}
