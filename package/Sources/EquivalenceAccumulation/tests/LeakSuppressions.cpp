// The x265 encoder that makes the HEIF fixtures keeps a few small buffers for the life of the
// process; they are no leak of ours, so the leak checker of the sanitizer build ignores them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
