// Leaks of libraries the program does not own, told to the leak checker of
// sanitizer builds (linked into the tests and, in those builds, the host).
// Mesa's OSMesa keeps a few records of every context it made current, even
// after the context is destroyed (a bare create, make-current, destroy leaks
// the same 480 bytes); D-Bus keeps what SDL's video start asked of it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libdbus-1.so\n"; }

// GCC 12's runtime takes a dynamic TLS block that lands 16 bytes into a page
// for one with the header of glibc before 2.25 and reads a bogus block
// before it; the leak checker's tracer then dies at exit ("Tracer caught
// signal 11"), where the block lands by chance of the heap's layout.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
