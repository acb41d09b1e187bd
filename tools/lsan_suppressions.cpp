// Leaks of libraries the program does not own, told to the leak checker of
// sanitizer builds (linked into the tests and, in those builds, the host).
// Mesa's OSMesa keeps a few records of every context it made current, even
// after the context is destroyed (a bare create, make-current, destroy leaks
// the same 480 bytes); D-Bus keeps what SDL's video start asked of it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libdbus-1.so\n"; }
