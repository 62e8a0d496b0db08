// ThreadSanitizer cannot judge Debian's cpp-httplib, which is built without it: the fake servers'
// worker threads report the library's own memcpy/memcmp calls as races now and then. Only calls made
// from inside that library are left out; our code and its tests stay checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif
